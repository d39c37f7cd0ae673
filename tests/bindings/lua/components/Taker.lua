-- Notes the class of each object it is handed in "Take".
function Script:Take(object)
    TAKEN[#TAKEN + 1] = object and object:GetClassName() or "nil"
end
