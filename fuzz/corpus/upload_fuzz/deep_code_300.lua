local t = {} local c = t
for i = 1, 300 do c[1] = {i} c = c[1] end
c.self = t
BrisvaneDB = t
