local s = string.rep("x", 2^20)
BrisvaneDB = {string.rep(s, 2^12)}
