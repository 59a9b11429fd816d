local s = string.rep("a", 40)
BrisvaneDB = {string.find(s, string.rep("a?", 40) .. string.rep("a", 40) .. "b")}
