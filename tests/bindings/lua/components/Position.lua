-- Named like a field every entity declares.
function Script:Mark()
    self.marked = true
end
