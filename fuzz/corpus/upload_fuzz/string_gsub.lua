local s, n = string.gsub("key=12, x=, y=3", "(%w+)=(%w*)", "<%2:%1>")
local t = {}
string.gsub("a=1, b=2", "(%w+)=(%w+)", function(k, v) t[k] = v end)
local u = string.gsub("hello world", "%w+", {hello = "bye"}, 1)
BrisvaneDB = {s = s, n = n, t = t, u = u, e = (string.gsub("abc", "", "-")),
  p = (string.gsub("x.y", "%.", "%%")), r = (string.gsub("abc", ".", "%0%0"))}
