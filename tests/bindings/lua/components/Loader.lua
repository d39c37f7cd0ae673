-- Loads another script while its own file runs: each file keeps its own class table.
Script.helper = test.pivot()
Script.counter = test.attach(Script.helper, test.folder() .. "/components/Counter.lua")

function Script:Ready()
    return self.counter ~= nil
end
