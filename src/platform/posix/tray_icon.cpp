#include "platform/tray_icon.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/path_text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/ico_images.h"
#include "platform/posix/desktop_notice.h"
#include "platform/posix/dialog_host.h"
#include "platform/posix/loop_dialogs.h"
#include "platform/posix/no_host_notice.h"
#include "platform/posix/tray_host.h"
#include "text/tr.h"

namespace bv {
namespace {

// SIGTERM and SIGINT reach the program through a pipe: the handler only
// writes a byte, and a thread of its own turns it into an orderly quit.
int signalPipe[2] = {-1, -1};

void onSignal(int signo) {
  int saved = errno;
  char b = static_cast<char>(signo);
  (void)!::write(signalPipe[1], &b, 1);
  errno = saved;
}

void watchSignals(std::function<void()> terminate) {
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::thread([terminate = std::move(terminate)] {
    char b;
    for (;;) {
      ssize_t n = ::read(signalPipe[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      terminate();
    }
  }).detach();
}

constexpr char kCaption[] = "Brisvane Zaduvovov";

// How long a graphical session may go without a tray host before the player
// is told how else to reach the program: panels at login start within it.
constexpr auto kNoHostNoticeDelay = std::chrono::seconds(15);

void onDialogResponse(GtkDialog* dialog, gint response, gpointer data) {
  (*static_cast<std::function<void(bool)>*>(data))(response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// On the GTK loop: a message dialog that answers once it is closed (closing
// its window is a no).
void presentDialog(bool question, const std::string& text, std::function<void(bool)> answer) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", text.c_str());
  // Our own buttons: GTK's would follow the system's language, not the program's.
  if (question) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), Tr("_No").c_str(), GTK_RESPONSE_NO,
                           Tr("_Yes").c_str(), GTK_RESPONSE_YES, nullptr);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), Tr("_OK").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), kCaption);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(onDialogResponse),
      new std::function<void(bool)>(std::move(answer)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

bool hasEnv(const char* name) {
  std::optional<std::string> v = GetEnv(name);
  return v && !v->empty();
}

class PosixTrayIcon : public TrayIcon {
 public:
  PosixTrayIcon(TrayMenu& menu, TrayIconOptions options)
      : menu_(menu), options_(std::move(options)) {
    menu_.OnChange = [this] { queueRedraw(); };
  }

  void Run(std::function<void()> ready, std::function<void()> exit,
           std::function<void()> terminate) override {
    watchSignals(std::move(terminate));
    std::string why = startIndicator();
    if (!why.empty()) {
      options_.log->Log("no tray icon (" + why + "); running without one");
      std::thread(std::move(ready)).detach();
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return quit_; });
    } else {
      std::thread(std::move(ready)).detach();
      bool quit;
      {
        std::lock_guard lock(mu_);
        quit = quit_;
      }
      if (!quit) gtk_main();
      // Questions still open answer no: nobody sees them any more.
      SetDialogHost(nullptr);
      dialogs_->Close();
      noHostNotice_.reset();
      hostWatch_.reset();
    }
    exit();
  }

  void Quit() override {
    std::lock_guard lock(mu_);
    if (quit_) return;
    quit_ = true;
    cv_.notify_all();
    if (gtk_) {
      g_idle_add(
          [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
          },
          nullptr);
    }
  }

 private:
  // Empty when the indicator is made and the GTK loop is to run; otherwise
  // why the program runs headless. The indicator shows once a tray host is
  // there: libayatana-appindicator registers the item with every watcher
  // that appears, also one that comes back after a restart; the log says
  // what the user sees.
  std::string startIndicator() {
    if (!hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY")) return "no graphical session";
    if (!gtk_init_check(nullptr, nullptr)) return "the display cannot be opened";

    std::string png = iconPng();
    std::filesystem::path folder = options_.folder;
    if (std::optional<std::string> rt = GetEnv("XDG_RUNTIME_DIR"); rt && !rt->empty()) {
      folder = PathFromUtf8(*rt) / "Brisvane";
    }
    std::filesystem::path icon = folder / "brisvane-companion.png";
    if (png.empty() || MakeDirs(folder) || WriteFileAtomic(icon, png)) {
      return "the icon cannot be written to " + PathToUtf8(folder);
    }
    if (options_.noHostText) {
      noHostNotice_ = std::make_unique<NoHostNotice>(
          RealClock(), kNoHostNoticeDelay,
          [text = options_.noHostText, iconPath = PathToUtf8(icon)] {
            NoticeText made = text();
            return ShowDesktopNotice(nullptr, {made.title, made.body, iconPath});
          },
          options_.log);
    }
    // The log tells the icon shown once both are known, in either order: the
    // watcher name's owner and the indicator's registration with it.
    hostWatch_ = std::make_unique<TrayHostWatch>(
        [this](std::optional<std::string> host) { hostChanged(std::move(host)); });
    gtkMenu_ = gtk_menu_new();
    std::string iconPath = PathToUtf8(icon);
    indicator_ = app_indicator_new("brisvane-companion", iconPath.c_str(),
                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_title(indicator_, kCaption);
    app_indicator_set_menu(indicator_, GTK_MENU(gtkMenu_));
    g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(onConnectionChanged), this);
    {
      std::lock_guard lock(mu_);
      gtk_ = true;
    }
    dialogs_ = LoopDialogs::New(g_main_context_default(), presentDialog);
    SetDialogHost(dialogs_);
    queueRedraw();
    return "";
  }

  // On the GTK loop, from the watch on the tray host's bus name.
  void hostChanged(std::optional<std::string> host) {
    if (!host) {
      connected_ = false;
      host_.reset();
      tell(hostSeen_ ? "tray host gone; waiting for it to come back"
                     : "no tray host yet; the icon appears when one starts");
      return;
    }
    hostSeen_ = true;
    if (noHostNotice_) noHostNotice_->HostSeen();
    host_ = std::move(host);
    tellShown();
  }

  // On the GTK loop: the indicator registered with a watcher, or lost it.
  static void onConnectionChanged(AppIndicator*, gboolean connected, gpointer data) {
    auto* self = static_cast<PosixTrayIcon*>(data);
    self->connected_ = connected;
    self->tellShown();
  }

  void tellShown() {
    if (host_ && connected_) tell("tray icon shown (tray host " + *host_ + ")");
  }

  // Logs a line about the icon when it differs from the last one.
  void tell(std::string line) {
    if (line == told_) return;
    told_ = line;
    options_.log->Log(line);
  }

  // The largest PNG image of the icon: the host scales it.
  std::string iconPng() const {
    std::string_view best;
    int width = 0;
    for (const IcoImage& img : IcoImages(options_.icon)) {
      if (img.data.starts_with("\x89PNG") && img.width > width) {
        best = img.data;
        width = img.width;
      }
    }
    return std::string(best);
  }

  void queueRedraw() {
    {
      std::lock_guard lock(mu_);
      if (!gtk_) return;
    }
    if (redrawQueued_.exchange(true)) return;
    g_idle_add(
        [](gpointer self) -> gboolean {
          static_cast<PosixTrayIcon*>(self)->redraw();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  static void onActivate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<PosixTrayIcon*>(data);
    // An item that opens a submenu is activated as it opens: no click.
    if (self->updating_ || gtk_menu_item_get_submenu(item) != nullptr) return;
    self->menu_.Click(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "bv-id")));
    // A check item toggles itself when clicked; the menu's mark is what the
    // command decides, so draw that again.
    self->queueRedraw();
  }

  // A child reports its top item and its key; one without a key (a header)
  // reports nothing.
  static void onChildActivate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<PosixTrayIcon*>(data);
    if (self->updating_ || gtk_menu_item_get_submenu(item) != nullptr) return;
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "bv-id"));
    const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "bv-key"));
    if (key == nullptr) return;
    self->menu_.Click(TrayClick{id, key});
    if (GTK_IS_CHECK_MENU_ITEM(item)) {
      // It marked itself; draw the submenu again from the menu.
      self->drawnChildren_[static_cast<size_t>(id)].clear();
      self->queueRedraw();
    }
  }

  // A new widget of the item's kind, with its title.
  static GtkWidget* newWidget(const TrayItem& it) {
    switch (it.kind) {
      case TrayItem::Kind::kSeparator:
        return gtk_separator_menu_item_new();
      case TrayItem::Kind::kCheck:
        return gtk_check_menu_item_new_with_label(it.title.c_str());
      default:
        return gtk_menu_item_new_with_label(it.title.c_str());
    }
  }

  // On the GTK loop: a submenu of `children` whose clicks name top item `id`.
  GtkWidget* newSubmenu(const std::vector<TrayItem>& children, int id) {
    GtkWidget* sub = gtk_menu_new();
    for (const TrayItem& it : children) {
      GtkWidget* w = newWidget(it);
      if (it.kind != TrayItem::Kind::kSeparator) {
        if (it.kind == TrayItem::Kind::kCheck) {
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), it.checked);
        }
        gtk_widget_set_sensitive(w, it.enabled);
        if (!it.tooltip.empty()) gtk_widget_set_tooltip_text(w, it.tooltip.c_str());
        if (!it.children.empty()) {
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), newSubmenu(it.children, id));
        } else if (!it.key.empty()) {
          g_object_set_data(G_OBJECT(w), "bv-id", GINT_TO_POINTER(id));
          g_object_set_data_full(G_OBJECT(w), "bv-key", g_strdup(it.key.c_str()), g_free);
          g_signal_connect(w, "activate", G_CALLBACK(onChildActivate), this);
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), w);
      gtk_widget_set_visible(w, it.visible);
    }
    return sub;
  }

  // On the GTK loop: makes the submenu of top widget `i` anew when its
  // children changed since it was drawn.
  void redrawChildren(size_t i, const TrayItem& it) {
    if (drawnChildren_.size() <= i) drawnChildren_.resize(i + 1);
    GtkMenuItem* w = GTK_MENU_ITEM(widgets_[i]);
    if (gtk_menu_item_get_submenu(w) != nullptr && drawnChildren_[i] == it.children) return;
    if (GtkWidget* old = gtk_menu_item_get_submenu(w)) {
      // Taking the submenu off drops the item's reference: hold one until
      // it is destroyed.
      g_object_ref(old);
      gtk_menu_item_set_submenu(w, nullptr);
      gtk_widget_destroy(old);
      g_object_unref(old);
    }
    drawnChildren_[i] = it.children;
    if (!it.children.empty()) {
      gtk_menu_item_set_submenu(w, newSubmenu(it.children, static_cast<int>(i)));
    }
  }

  // On the GTK loop: brings the widgets in line with the menu.
  void redraw() {
    redrawQueued_ = false;
    std::vector<TrayItem> items = menu_.Items();
    updating_ = true;
    for (size_t i = 0; i < items.size(); ++i) {
      const TrayItem& it = items[i];
      if (i == widgets_.size()) {
        GtkWidget* w = newWidget(it);
        g_object_set_data(G_OBJECT(w), "bv-id", GINT_TO_POINTER(static_cast<int>(i)));
        if (it.kind != TrayItem::Kind::kSeparator) {
          g_signal_connect(w, "activate", G_CALLBACK(onActivate), this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu_), w);
        widgets_.push_back(w);
      }
      GtkWidget* w = widgets_[i];
      if (it.kind != TrayItem::Kind::kSeparator) {
        gtk_menu_item_set_label(GTK_MENU_ITEM(w), it.title.c_str());
        gtk_widget_set_sensitive(w, it.enabled);
        gtk_widget_set_tooltip_text(w, it.tooltip.empty() ? nullptr : it.tooltip.c_str());
      }
      if (it.kind == TrayItem::Kind::kCheck) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), it.checked);
      }
      if (it.kind != TrayItem::Kind::kSeparator) redrawChildren(i, it);
      gtk_widget_set_visible(w, it.visible);
    }
    updating_ = false;
    std::string tip = menu_.Tooltip();
    if (!tip.empty()) app_indicator_set_title(indicator_, tip.c_str());
  }

  TrayMenu& menu_;
  TrayIconOptions options_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
  bool gtk_ = false;
  std::atomic<bool> redrawQueued_{false};
  // Used only on the GTK loop.
  bool updating_ = false;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* gtkMenu_ = nullptr;
  std::vector<GtkWidget*> widgets_;
  std::vector<std::vector<TrayItem>> drawnChildren_;  // per top widget
  std::unique_ptr<TrayHostWatch> hostWatch_;
  std::unique_ptr<NoHostNotice> noHostNotice_;
  std::shared_ptr<LoopDialogs> dialogs_;
  std::optional<std::string> host_;  // the tray host there now
  bool hostSeen_ = false;            // one was there since the start
  bool connected_ = false;           // the item is registered with it
  std::string told_;                 // the last line logged about the icon
};

}  // namespace

std::unique_ptr<TrayIcon> NewTrayIcon(TrayMenu& menu, TrayIconOptions options) {
  return std::make_unique<PosixTrayIcon>(menu, std::move(options));
}

}  // namespace bv
