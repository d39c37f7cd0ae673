-- Unloads while another script's file runs; counts its cleanups.
function Script:Cleanup()
    OUTGOINGCLEANUPS = (OUTGOINGCLEANUPS or 0) + 1
end

function Script:Leave() end
