/*
 * Collects the user's languages from the environment, most specific first: the LANGUAGE list, then
 * LC_ALL, LC_MESSAGES and LANG, values unchanged and duplicates kept.
 */
#include "platform/ui_language.h"

#include "platform/env.h"

namespace bv {

std::vector<std::string> SystemLanguages() {
  std::vector<std::string> names;
  if (std::optional<std::string> list = GetEnv("LANGUAGE")) {
    size_t at = 0;
    while (at <= list->size()) {
      size_t end = list->find(':', at);
      if (end == std::string::npos) end = list->size();
      // Empty entries are skipped: "de::en" gives "de" and "en".
      if (end > at) names.push_back(list->substr(at, end - at));
      at = end + 1;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = GetEnv(name);
    if (value && !value->empty()) names.push_back(*value);
  }
  return names;
}

}  // namespace bv
