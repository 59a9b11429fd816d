#include "app/tray.h"

#include <chrono>
#include <thread>

#include "app/backup_commands.h"
#include "app/tray_view.h"
#include "app/updates.h"
#include "base/build_info.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawInterval = 30s;
constexpr char kEllipsis[] = "\xE2\x80\xA6";

int item(Tray& t, std::string title, std::string tooltip, bool enabled = true) {
  TrayItem it;
  it.title = std::move(title);
  it.tooltip = std::move(tooltip);
  it.enabled = enabled;
  return t.menu->Add(std::move(it));
}

int check(Tray& t, std::string title, std::string tooltip, bool checked) {
  TrayItem it;
  it.kind = TrayItem::Kind::kCheck;
  it.title = std::move(title);
  it.tooltip = std::move(tooltip);
  it.checked = checked;
  return t.menu->Add(std::move(it));
}

}  // namespace

void useSystem(Tray& t) {
  t.shellOpen = ShellOpen;
  t.autoStart = AutoStart;
  t.setAutoStart = SetAutoStart;
  t.ask = [&t](const std::string& question) { return AskUser(question, *t.log); };
  t.tell = [&t](const std::string& message) { TellUser(message, *t.log); };
  t.gameRunning = GameMayBeRunning;
}

void buildMenu(Tray& t) {
  TrayMenu& m = *t.menu;
  m.SetTooltip("Brisvane Zaduvovov");
  const std::string host = kServiceHost;
  t.status = item(t, std::string("Starting") + kEllipsis, "", false);
  t.detail = item(t, "", "", false);
  m.SetVisible(t.detail, false);
  m.AddSeparator();
  t.connect = item(t, "Connect to " + host + kEllipsis, "Pair this PC with your account");
  t.cancelPair = item(t, "Cancel pairing", "");
  t.syncNow = item(t, "Sync now", "Upload your addon data right away");
  t.open = item(t, "Open my characters", "Open the website");
  t.reviewShots = item(t, std::string("Review screenshots") + kEllipsis,
                       "Choose which synced screenshots to publish");
  m.SetVisible(t.reviewShots, false);
  m.AddSeparator();

  auto [fixSV, updateData] = t.cfg->Flags();
  t.autostart = check(t, kAutoStartTitle, "", t.autoStart());
  t.fixSV = check(t, "Fix SavedVariables loading (Forever beta)",
                  "Link the account's SavedVariables into the addon so the beta client can load "
                  "them",
                  fixSV);
  t.updateData = check(t, "Update community data",
                       "Download the shared rares, drops and vendors for the addon", updateData);
  t.syncShots = check(t, "Sync new screenshots",
                      "Send screenshots you take from now on to " + host +
                          "; nothing is shown until you publish it",
                      t.cfg->Screenshots().first);
  t.openLog = item(t, "Open log", "");
  t.restore = item(t, "Restore a backup", "Put back an earlier copy of your addon data");
  t.openBackups = item(t, "Open backups folder", "");
  m.SetVisible(t.restore, t.backups != nullptr);
  m.SetVisible(t.openBackups, t.backups != nullptr);
  addUpdateItems(t);
  m.AddSeparator();
  t.disconnect = item(t, "Disconnect this PC", "Forget the connection to your account");
  t.quit = item(t, "Quit", "");

  t.agent.setOnStatus([&t](Status s) { show(t, s); });
  show(t, t.agent.status());
}

void show(Tray& t, const Status& s) {
  TrayView v = ViewOf(s, t.clock->WallNow());
  TrayMenu& m = *t.menu;
  m.SetVisible(t.reviewShots, v.reviewShotsVisible);
  m.SetTitle(t.status, v.statusLine);
  m.SetTooltip(v.tooltip + updateNote(t));
  if (v.errorVisible) {
    m.SetTitle(t.detail, v.errorTitle);
    m.SetVisible(t.detail, true);
  } else {
    m.SetVisible(t.detail, false);
  }
  m.SetVisible(t.connect, v.connectVisible);
  m.SetVisible(t.cancelPair, v.cancelPairVisible);
  m.SetVisible(t.disconnect, v.disconnectVisible);
  m.SetEnabled(t.syncNow, v.syncNowEnabled);
  showBackups(t, false);
}

void ticker(Tray& t, const Context& ctx) {
  // Ticks at fixed intervals from the start; missed ones are not made up.
  const Clock::TimePoint start = t.clock->Now();
  Clock::TimePoint next = start + kRedrawInterval;
  while (WaitFor(ctx, *t.clock, next) != WaitResult::kDone) {
    show(t, t.agent.status());
    showBackups(t, true);  // also what another process changed
    next = start + ((t.clock->Now() - start) / kRedrawInterval + 1) * kRedrawInterval;
  }
}

void ready(Tray& t, bool firstRun) {
  buildMenu(t);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  {
    std::lock_guard lock(t.cancelMu);
    if (t.quitting) {
      cancel();
      return;
    }
    t.cancel = cancel;
  }
  std::thread([&t, ctx] { t.agent.run(ctx); }).detach();
  std::thread([&t, ctx] { ticker(t, ctx); }).detach();
  if (t.runUpdates) std::thread([&t, ctx] { t.runUpdates(ctx); }).detach();
  if (firstRun && !t.agent.status().Paired) std::thread([&t] { pair(t); }).detach();
  std::thread([&t] { commandLoop(t); }).detach();
}

void quit(Tray& t) {
  Context::CancelFunc cancel;
  {
    std::lock_guard lock(t.cancelMu);
    if (t.quitting) return;
    t.quitting = true;
    cancel = t.cancel;
  }
  if (cancel) cancel();
  if (t.agent.cancelPairing) t.agent.cancelPairing();
  t.menu->Close();
  if (t.quitTray) t.quitTray();
}

}  // namespace bv
