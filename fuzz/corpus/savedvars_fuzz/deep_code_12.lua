local t = {} local c = t
for i = 1, 12 do c[1] = {i} c = c[1] end
c.self = t
BrisvaneDB = t
