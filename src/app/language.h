// The program's language from the configuration, the game's installations
// and the system (ChooseLanguage's order), and the "Language" submenu.
#pragma once

#include <vector>

#include "discovery/install.h"
#include "platform/tray_menu.h"
#include "text/choose_language.h"

namespace bv {

// The text locale of each installation's WTF/Config.wtf that has one;
// files that cannot be read are passed over.
std::vector<GameLocale> GameLocales(const std::vector<Install>& installs);

// The language for the chosen code ("" for Automatic), the installations
// and the system's languages.
Lang LanguageFor(const std::string& chosen, const std::vector<Install>& installs);

// The submenu: "Automatic" (key "auto") then each language in its own name
// (key: its code), the chosen one checked.
std::vector<TrayItem> LanguageMenuItems(const std::string& chosen);

}  // namespace bv
