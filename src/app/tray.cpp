/*
 * Builds the tray menu, keeps it in step with the agent and the chosen language, and starts and
 * stops the tasks behind it. ready calls buildMenu first, then starts the tasks; from then on
 * status callbacks and the ticker both end in show, which settles the language before it writes
 * the status texts. All of them share one Tray, whose locks guard the language, the game folders
 * submenu and the quitting state separately. The tasks are detached and refer to that Tray, so it
 * must live until the process ends.
 */
#include "app/tray.h"

#include <chrono>
#include <thread>

#include "app/backup_commands.h"
#include "app/game_folder_menu.h"
#include "app/language.h"
#include "app/tray_view.h"
#include "app/updates.h"
#include "base/build_info.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"
#include "text/tr.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawInterval = 30s;
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// Adds the item, or when labelMenu runs again sets the next item's texts and
// leaves its state alone.
int add(Tray& t, TrayItem it) {
  // While relabelNext is negative items are really added. Later the ids are counted up from 0,
  // which relies on the menu numbering its items from 0 in the order they were added.
  if (t.relabelNext < 0) return t.menu->Add(std::move(it));
  const int id = t.relabelNext++;
  if (it.kind != TrayItem::Kind::kSeparator) {
    t.menu->SetTitle(id, std::move(it.title));
    t.menu->SetItemTooltip(id, std::move(it.tooltip));
  }
  return id;
}

int item(Tray& t, std::string title, std::string tooltip, bool enabled = true) {
  TrayItem it;
  it.title = std::move(title);
  it.tooltip = std::move(tooltip);
  it.enabled = enabled;
  return add(t, std::move(it));
}

// checked matters only when the item is added: on a relabel add ignores it, so the tick stays as
// it is.
int check(Tray& t, std::string title, std::string tooltip, bool checked) {
  TrayItem it;
  it.kind = TrayItem::Kind::kCheck;
  it.title = std::move(title);
  it.tooltip = std::move(tooltip);
  it.checked = checked;
  return add(t, std::move(it));
}

int separator(Tray& t) {
  TrayItem sep;
  sep.kind = TrayItem::Kind::kSeparator;
  return add(t, std::move(sep));
}

}  // namespace

// ask and tell read t.log when they are called, so the log must be set by then, not necessarily
// before this call.
void useSystem(Tray& t) {
  t.shellOpen = ShellOpen;
  t.autoStart = AutoStart;
  t.setAutoStart = SetAutoStart;
  t.ask = [&t](const std::string& question) { return AskUser(question, *t.log); };
  t.tell = [&t](const std::string& message) { TellUser(message, *t.log); };
  t.gameRunning = GameMayBeRunning;
  t.pickFolder = PickFolder;
  t.languageFor = LanguageFor;
}

void buildMenu(Tray& t) {
  t.menu->SetTooltip("Brisvane Zaduvovov");
  {
    // Held only for this block: show, further down, takes the same lock through followLanguage,
    // and a std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(t.languageMu);
    t.languageInstalls = t.agent.status().Installs;
    SetCurrentLanguage(t.languageFor(t.cfg->Language(), t.languageInstalls));
    labelMenu(t);
  }
  t.menu->SetChildren(t.language, LanguageMenuItems(t.cfg->Language()));
  // Set after labelMenu, so that no callback runs show while the item ids are still -1. The first
  // show after it picks up the status as it is now.
  t.agent.setOnStatus([&t](Status s) { show(t, s); });
  show(t, t.agent.status());
}

// Both passes must go through the same items in the same order, for each call to item, check or
// separator uses up one id. An item made under a condition would shift the texts of all items
// after it. Visibility is set only in the adding pass, so a change of language does not undo what
// show has decided since.
void labelMenu(Tray& t) {
  TrayMenu& m = *t.menu;
  const bool adding = t.relabelNext < 0;
  if (!adding) t.relabelNext = 0;
  const std::string host = kServiceHost;
  // A relabel puts "Starting" back here and empties the detail line, so a show has to follow, as
  // it does after every followLanguage call here.
  t.status = item(t, Tr("Starting") + kEllipsis, "", false);
  t.detail = item(t, "", "", false);
  if (adding) m.SetVisible(t.detail, false);
  // Beside the status while no game is found (show decides).
  t.addGameFolder =
      item(t, AddGameFolderTitle(), Tr("Show the program the folder where the game is"));
  if (adding) m.SetVisible(t.addGameFolder, false);
  separator(t);
  t.connect =
      item(t, Fmt(Tr("Connect to %s"), {host}) + kEllipsis, Tr("Pair this PC with your account"));
  t.cancelPair = item(t, Tr("Cancel pairing"), "");
  t.syncNow = item(t, Tr("Sync now"), Tr("Upload your add-on data right away"));
  t.open = item(t, Tr("Open my characters"), Tr("Open the website"));
  t.reviewShots = item(t, Tr("Review screenshots") + kEllipsis,
                       Tr("Choose which synced screenshots to publish"));
  if (adding) m.SetVisible(t.reviewShots, false);
  separator(t);

  auto [fixSV, updateData] = t.cfg->Flags();
  t.autostart = check(t, Tr(kAutoStartTitle), "", t.autoStart());
  // TRANSLATORS: a check item: a setting that is on while checked, so
  // word it as what the program keeps doing. "Forever" is the name of a
  // beta client of the game: keep it as it is.
  t.fixSV = check(t, Tr("Fix SavedVariables loading (Forever beta)"),
                  Tr("Link the account's SavedVariables into the add-on so the beta client "
                     "can load them"),
                  fixSV);
  t.updateData =
      check(t,
            // TRANSLATORS: a check item: a setting that is on while checked.
            Tr("Update community data"),
            Tr("Download the shared rares, drops and vendors for the add-on"), updateData);
  t.syncShots = check(t,
                      // TRANSLATORS: a check item: a setting that is on while checked.
                      Tr("Sync new screenshots"),
                      // TRANSLATORS: %s is the website's host name.
                      Fmt(Tr("Send screenshots you take from now on to %s; they stay private "
                             "until you publish them"),
                          {host}),
                      t.cfg->Screenshots().first);
  t.gameFolders = item(t, Tr("Game folders"), Tr("Where the program finds the game"));
  if (adding) m.SetVisible(t.gameFolders, false);
  t.openLog = item(t, Tr("Open log"), "");
  t.restore = item(t, Tr("Restore a backup"), Tr("Put back an earlier copy of your add-on data"));
  t.openBackups = item(t, Tr("Open backups folder"), "");
  // Without a store there is nothing to restore or open, and both items stay hidden.
  if (adding) m.SetVisible(t.restore, t.backups != nullptr);
  if (adding) m.SetVisible(t.openBackups, t.backups != nullptr);
  t.downloadUpdate =
      item(t, downloadUpdateTitle(t), Tr("Open the release notes page, where you can download it"));
  t.checkUpdate = item(t, Tr("Check for updates"), "");
  if (adding) m.SetVisible(t.downloadUpdate, false);
  if (adding) m.SetVisible(t.checkUpdate, static_cast<bool>(t.checkUpdates));
  t.restartUpdate = item(t, restartUpdateTitle(t), "");
  // TRANSLATORS: a check item: a setting that is on while checked.
  t.autoInstall = check(t, Tr("Install updates automatically"), "", t.cfg->UpdateInstall());
  if (adding) m.SetVisible(t.restartUpdate, false);
  if (adding) m.SetVisible(t.autoInstall, static_cast<bool>(t.installUpdate));
  t.language = item(t, Tr("Language"), "");
  separator(t);
  t.disconnect = item(t, Tr("Disconnect this PC"), Tr("Forget the connection to your account"));
  t.quit = item(t, Tr("Quit"), "");
  // Ends the adding pass for good: from here on add sets texts in place.
  t.relabelNext = 0;
}

void followLanguage(Tray& t, const std::vector<Install>& installs, bool always) {
  {
    std::lock_guard lock(t.languageMu);
    // Makes the frequent call from show cheap: with the same installations, languageFor is not
    // asked again.
    if (!always && installs == t.languageInstalls) return;
    t.languageInstalls = installs;
    const Lang lang = t.languageFor(t.cfg->Language(), installs);
    if (lang != CurrentLanguage()) {
      SetCurrentLanguage(lang);
      labelMenu(t);
      // The "Language" submenu is not among the texts labelMenu sets, so it is redrawn below as
      // well.
      always = true;
      // The starting value again, so that the next showBackups sees a difference from the store's
      // count and redraws.
      t.backupsShown = UINT64_MAX;  // its texts too
      // Taken while languageMu is held. Code that holds gameFoldersMu must therefore not take
      // languageMu, or two tasks could wait for each other.
      std::lock_guard games(t.gameFoldersMu);
      t.gameFoldersShown.reset();
    }
  }
  if (always) t.menu->SetChildren(t.language, LanguageMenuItems(t.cfg->Language()));
}

void chooseLanguage(Tray& t, const std::string& key) {
  const std::string code = key == "auto" ? "" : key;
  // An unknown code is dropped before anything is stored; the empty code, for Automatic, passes.
  if (!code.empty() && !LangOfCode(code)) return;
  t.cfg->SetLanguage(code);
  // A failed save is only logged: the choice still holds for this run.
  if (Error err = t.cfg->Save()) t.log->Log("save config: " + err.message());
  const Status s = t.agent.status();
  followLanguage(t, s.Installs, true);
  show(t, s);
}

void show(Tray& t, const Status& s) {
  // Must come first: a change of language resets the status and detail titles, which are written
  // below, and ViewOf should make its texts in the new language.
  followLanguage(t, s.Installs, false);
  TrayView v = ViewOf(s, t.clock->WallNow());
  TrayMenu& m = *t.menu;
  m.SetVisible(t.reviewShots, v.reviewShotsVisible);
  m.SetTitle(t.status, v.statusLine);
  m.SetTooltip(v.tooltip + updateNote(t));
  // The title is set before the item is shown, so an old error does not appear for a moment.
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
  showGameFolders(t, s.Installs, false);
}

// Passes true to the redraws because show passes false, which would miss changes made outside this
// process.
void ticker(Tray& t, const Context& ctx) {
  // Ticks at fixed intervals from the start; missed ones are not made up.
  const Clock::TimePoint start = t.clock->Now();
  Clock::TimePoint next = start + kRedrawInterval;
  while (WaitFor(ctx, *t.clock, next) != WaitResult::kDone) {
    followLanguage(t, t.agent.status().Installs, true);
    show(t, t.agent.status());
    showBackups(t, true);                                 // also what another process changed
    showGameFolders(t, t.agent.status().Installs, true);  // the accounts counted again
    // Counts whole intervals from start, so slow redraws do not shift the rhythm. With 95 s gone,
    // 95 / 30 gives 3, plus 1 is 4, and the next tick is at 120 s; those at 60 and 90 s are
    // skipped.
    next = start + ((t.clock->Now() - start) / kRedrawInterval + 1) * kRedrawInterval;
  }
}

void ready(Tray& t, bool firstRun) {
  buildMenu(t);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  {
    std::lock_guard lock(t.cancelMu);
    // quit may have run before there was a cancel function to call. The flag tells of it, and no
    // task is started.
    if (t.quitting) {
      cancel();
      return;
    }
    t.cancel = cancel;
  }
  // Each task takes its own copy of ctx, since this function returns while they run.
  std::thread([&t, ctx] { t.agent.run(ctx); }).detach();
  std::thread([&t, ctx] { ticker(t, ctx); }).detach();
  if (t.runUpdates) std::thread([&t, ctx] { t.runUpdates(ctx); }).detach();
  // An already paired device is not paired again, even on a first run.
  if (firstRun && !t.agent.status().Paired) std::thread([&t] { pair(t); }).detach();
  std::thread([&t] { commandLoop(t); }).detach();
}

void quit(Tray& t) {
  Context::CancelFunc cancel;
  {
    std::lock_guard lock(t.cancelMu);
    if (t.quitting) return;
    t.quitting = true;
    // Copied under the lock and called after it is released, so whatever cancelling sets off does
    // not run with cancelMu held. It is empty when quit comes before ready has stored it.
    cancel = t.cancel;
  }
  if (cancel) cancel();
  if (t.agent.cancelPairing) t.agent.cancelPairing();
  // The tray facility is asked to quit last, after the tasks have been told to stop and the menu
  // is closed.
  t.menu->Close();
  if (t.quitTray) t.quitTray();
}

}  // namespace bv
