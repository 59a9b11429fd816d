BrisvaneDB = {
	["a"] = {1, 2.5, -0, 0x1F, "x\n", [[long]]}, -- [1]
	[12345] = {nil, true; [true] = false},
}
X = "\065"
