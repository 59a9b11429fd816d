// The menu's commands, carried out one at a time on the command loop's task.
#include "app/tray.h"

#include <thread>

#include "app/url.h"

namespace bv {

void commandLoop(Tray& t) {
  for (;;) {
    std::optional<TrayClick> clicked = t.menu->WaitClick();
    if (!clicked || clicked->id == t.quit) {
      quit(t);
      return;
    }
    const int id = clicked->id;
    if (id == t.connect) {
      std::thread([&t] { pair(t); }).detach();
    } else if (id == t.cancelPair) {
      t.agent.cancelPairing();
    } else if (id == t.syncNow) {
      t.agent.syncNow();
    } else if (id == t.open) {
      (void)openURL(t, t.cfg->Server + "/dashboard");
    } else if (id == t.autostart) {
      bool on = !t.menu->Checked(id);
      if (Error err = t.setAutoStart(on)) {
        t.log->Log("autostart: " + err.message());
      } else {
        t.menu->SetChecked(id, on);
      }
    } else if (id == t.fixSV) {
      toggle(t, id, Flag::kFixSavedVars);
    } else if (id == t.updateData) {
      toggle(t, id, Flag::kUpdateData);
    } else if (id == t.syncShots) {
      bool on = !t.menu->Checked(id);
      t.cfg->SetScreenshots(on);
      if (Error err = t.cfg->Save()) t.log->Log("save config: " + err.message());
      t.menu->SetChecked(id, on);
    } else if (id == t.reviewShots) {
      (void)openURL(t, t.cfg->Server + "/gallery");
    } else if (id == t.openLog) {
      (void)t.shellOpen(t.logPath);
    } else if (id == t.disconnect) {
      t.agent.disconnect();
    }
  }
}

void toggle(Tray& t, int item, Flag which) {
  bool on = !t.menu->Checked(item);
  auto [fixSV, updateData] = t.cfg->Flags();
  if (which == Flag::kFixSavedVars) {
    fixSV = on;
  } else {
    updateData = on;
  }
  t.cfg->SetFlags(fixSV, updateData);
  if (Error err = t.cfg->Save()) t.log->Log("save config: " + err.message());
  t.menu->SetChecked(item, on);  // also after a failed save: it holds for this run
}

void pair(Tray& t) {
  Error err = t.agent.pair([&t](const std::string& url) {
    if (!openURL(t, url)) t.log->Log("open the pairing page: " + url);
  });
  if (err) t.log->Log("pairing: " + err.message());
}

bool openURL(Tray& t, const std::string& address) {
  std::optional<std::string> url = WebAddress(address);
  if (!url) return false;
  return t.shellOpen(*url);
}

}  // namespace bv
