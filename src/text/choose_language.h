// Which language the program speaks, in this order: the player's own choice
// in the menu; else the game's text locale (the most recently changed
// WTF/Config.wtf that names one of ours); else the first of the system's
// display languages that is one of ours; else English.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/language.h"

namespace bv {

// One installation's game configuration as far as the language goes.
struct GameLocale {
  std::string locale;     // its textLocale: "deDE"
  int64_t modTimeNs = 0;  // when Config.wtf last changed
};

// The value of the line `SET textLocale "deDE"` in the text of a
// Config.wtf (the last such line wins); nothing without one.
std::optional<std::string> TextLocaleOf(std::string_view configWtf);

// chosen: a language code from the configuration, empty for Automatic (an
// unknown code counts as Automatic). system: the system's locale names,
// most preferred first.
Lang ChooseLanguage(std::string_view chosen, const std::vector<GameLocale>& game,
                    const std::vector<std::string>& system);

}  // namespace bv
