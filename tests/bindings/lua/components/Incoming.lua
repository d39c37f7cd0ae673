-- Lets go of the entity that holds the last instance of another script while its own file runs.
if OUTGOING then
    local leaving = OUTGOING
    OUTGOING = nil
    leaving:Release()
end

function Script:Arrive() end
