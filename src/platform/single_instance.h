// One copy of the program per login session.
//
// Windows: the named mutex "Local\BrisvaneCompanion". Elsewhere: an exclusive
// lock on "BrisvaneCompanion.lock" in $XDG_RUNTIME_DIR (the program folder
// when that is unset). Either is held until the process ends; the system
// releases it then, also after a crash.
#pragma once

namespace bv {

// False when another live process holds the claim. Any other failure is
// true: the program then runs unguarded.
bool ClaimSingleInstance();

}  // namespace bv
