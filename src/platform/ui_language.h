// The system's display languages, most preferred first, as locale names
// ("de-DE", "pt_BR.UTF-8"). Never fails: nothing known gives an empty list.
//
// Windows: the user's interface language (GetUserDefaultUILanguage).
// Elsewhere: LANGUAGE's entries, then LC_ALL, LC_MESSAGES and LANG, each
// that is set and not empty.
#pragma once

#include <string>
#include <vector>

namespace bv {

std::vector<std::string> SystemLanguages();

}  // namespace bv
