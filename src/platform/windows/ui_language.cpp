/*
 * Turns the user's Windows display language into a one-element list with its locale name, empty if
 * the lookup fails.
 */
#include "platform/ui_language.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace bv {

std::vector<std::string> SystemLanguages() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  return {Narrow(name)};
}

}  // namespace bv
