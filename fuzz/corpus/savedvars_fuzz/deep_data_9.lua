BrisvaneDB = {{{{{{{{{1, "x", k = true}}}}}}}}}
