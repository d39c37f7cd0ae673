-- The message handler of every script function the engine calls: the text it returns is what
-- the engine reports.
function LuaErrorHandler(message)
    return tostring(message)
end
