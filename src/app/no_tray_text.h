// The player's texts of the desktop notification shown on a desktop where no
// tray shows the icon (Linux): the program runs, how to reach it, and where
// its log is. Kept here, in one place, for translation.
#pragma once

#include <functional>
#include <string>

#include "platform/tray_icon.h"

namespace bv {

std::string NoTrayTitle();
// `logPath`: the log file, as the player would type it.
std::string NoTrayBody(const std::string& logPath);

// Makes both texts when called, in the language of that moment: the notice
// comes long after the start, once the language is chosen.
std::function<NoticeText()> NoTrayNotice(std::string logPath);

}  // namespace bv
