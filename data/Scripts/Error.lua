-- The message handler of every script function the engine calls: the text it returns is what
-- the engine reports.
function LuaErrorHandler(message)
    local text = tostring(message)
    -- A __tostring may give back something other than text, and the engine reports text only:
    -- such a value is reported by its type name.
    if type(text) ~= "string" and type(text) ~= "number" then
        return type(message)
    end
    return text
end
