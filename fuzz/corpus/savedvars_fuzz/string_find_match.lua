local a, b, c = string.find("f(a(b)c)d fg(h)", "%f[%a]%a+(%b())")
local k, v = string.match("  key = value  ", "^%s*(%S+)%s*=%s*(.-)%s*$")
local words = {}
for w in string.gmatch("one two  three", "%a+") do words[#words + 1] = w end
BrisvaneDB = {a = a, b = b, c = c, k = k, v = v, words = words,
  plain = string.find("a.b", ".", 1, true), lazy = {string.find("aaa", "a-b?", 2)},
  none = string.match("abc", "^(b)"), pos = {string.find("hello", "()ll()")},
  class = string.match("x = [1-9]", "[%[%]%-]+")}
