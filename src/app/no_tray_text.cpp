#include "app/no_tray_text.h"

namespace bv {

std::string NoTrayTitle() { return "Brisvane Zaduvovov is running"; }

std::string NoTrayBody(const std::string& logPath) {
  return "It keeps your addon data in sync, but this desktop has no tray to show its icon and "
         "menu. Turn on a tray extension (on GNOME: AppIndicator support) and the icon appears. "
         "From a terminal, \"BrisvaneCompanion -help\" shows what works from the command line. "
         "The log is " +
         logPath + ".";
}

}  // namespace bv
