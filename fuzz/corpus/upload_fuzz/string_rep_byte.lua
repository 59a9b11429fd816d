local s = string.rep("ab", 1000)
local big = string.rep(s, 100)
BrisvaneDB = {len = string.len(big), head = string.sub(big, 1, 8), tail = string.sub(big, -4),
  bytes = {string.byte(s, 1, 4)}, chars = string.char(72, 105, 0, 255),
  up = string.upper(s:sub(1, 6)), rev = string.reverse("abc"), empty = string.rep("x", -1)}
