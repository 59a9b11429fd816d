/*
 * Makes the notice for a desktop without a tray, translating when the returned function runs, not
 * when it is made.
 */
#include "app/no_tray_text.h"

#include "text/tr.h"

namespace bv {

std::string NoTrayTitle() { return Tr("Brisvane Zaduvovov is running"); }

std::string NoTrayBody(const std::string& logPath) {
  return Fmt(Tr("It keeps your add-on data in sync, but this desktop has no tray to show its icon "
                "and menu. Turn on a tray extension (on GNOME: AppIndicator support) and the icon "
                "appears. From a terminal, \"BrisvaneCompanion -help\" shows what works from the "
                "command line. The log is %s."),
             {logPath});
}

// The function holds its own copy of the path, so it can outlive the caller's string.
std::function<NoticeText()> NoTrayNotice(std::string logPath) {
  return [logPath = std::move(logPath)] { return NoticeText{NoTrayTitle(), NoTrayBody(logPath)}; };
}

}  // namespace bv
