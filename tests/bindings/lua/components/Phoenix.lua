-- Comes back on the waiting entity when its class unloads with its last instance.
function Script:Cleanup()
    local host = phoenixhost
    phoenixhost = nil
    if host then phoenixreborn = test.attach(host, test.folder() .. "/components/Phoenix.lua") end
end
