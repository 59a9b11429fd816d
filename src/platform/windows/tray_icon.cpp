#include "platform/tray_icon.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ico_images.h"
#include "platform/windows/wide.h"

namespace bv {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;  // notifications from the icon
constexpr UINT kRedraw = WM_APP + 2;       // the menu or tooltip changed
constexpr UINT kIconId = 1;
constexpr wchar_t kClassName[] = L"BrisvaneCompanionTray";

// An icon handle made from the ICO bytes for the given size, through the
// resource form of the icon directory that LookupIconIdFromDirectoryEx reads.
HICON iconFromIco(std::string_view ico, int cx, int cy) {
  std::vector<IcoImage> images = IcoImages(ico);
  if (images.empty()) return nullptr;
  // GRPICONDIR: 6-byte header, then 14-byte entries whose last field is the
  // resource id (here the image's place, from 1).
  std::vector<BYTE> dir(6 + 14 * images.size());
  std::memcpy(dir.data(), ico.data(), 6);
  for (size_t i = 0; i < images.size(); ++i) {
    std::memcpy(&dir[6 + 14 * i], ico.data() + 6 + 16 * i, 12);
    WORD id = static_cast<WORD>(i + 1);
    std::memcpy(&dir[6 + 14 * i + 12], &id, 2);
  }
  int id = LookupIconIdFromDirectoryEx(dir.data(), TRUE, cx, cy, LR_DEFAULTCOLOR);
  if (id < 1 || static_cast<size_t>(id) > images.size()) return nullptr;
  const IcoImage& img = images[static_cast<size_t>(id - 1)];
  return CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(img.data.data())),
                                  static_cast<DWORD>(img.data.size()), TRUE, 0x00030000, cx, cy,
                                  LR_DEFAULTCOLOR);
}

// Copies text into a fixed buffer, cut to fit without splitting a pair.
template <size_t N>
void copyCut(wchar_t (&out)[N], const std::wstring& text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  if (n > 0 && n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
  std::memcpy(out, text.data(), n * sizeof(wchar_t));
  out[n] = L'\0';
}

class WindowsTrayIcon : public TrayIcon {
 public:
  WindowsTrayIcon(TrayMenu& menu, TrayIconOptions options)
      : menu_(menu), options_(std::move(options)) {
    menu_.OnChange = [this] { redrawLater(); };
  }

  void Run(std::function<void()> ready, std::function<void()> exit,
           std::function<void()> terminate) override {
    exit_ = std::move(exit);
    terminate_ = std::move(terminate);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowsTrayIcon::windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    // A hidden top-level window: a message-only one would miss the
    // TaskbarCreated broadcast.
    HWND hwnd = CreateWindowExW(0, kClassName, L"Brisvane Zaduvovov", WS_OVERLAPPED, 0, 0, 0, 0,
                                nullptr, nullptr, instance, this);
    if (hwnd == nullptr) {
      options_.log->Log("no tray icon (window: error " + std::to_string(GetLastError()) + ")");
      std::thread(std::move(ready)).detach();
      std::unique_lock lock(mu_);
      quitCv_.wait(lock, [&] { return quit_; });
      finish();
      return;
    }
    icon_ =
        iconFromIco(options_.icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    addIcon();
    {
      std::lock_guard lock(mu_);
      hwnd_ = hwnd;
      if (quit_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
    std::thread(std::move(ready)).detach();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    {
      std::lock_guard lock(mu_);
      hwnd_ = nullptr;
    }
    finish();
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  void Quit() override {
    std::lock_guard lock(mu_);
    if (quit_) return;
    quit_ = true;
    quitCv_.notify_all();
    if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      static_cast<WindowsTrayIcon*>(cs->lpCreateParams)->window_ = hwnd;
    }
    auto* self = reinterpret_cast<WindowsTrayIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(hwnd, msg, wp, lp);
  }

  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
      addIcon();  // Explorer started anew: the old icon is gone
      return 0;
    }
    switch (msg) {
      case kIconMessage:
        // Version 4: the event is in the low word of lParam. Right click
        // gives WM_CONTEXTMENU, left click NIN_SELECT; the button messages
        // themselves are left alone so the menu never opens twice.
        if (LOWORD(lp) == WM_CONTEXTMENU || LOWORD(lp) == NIN_SELECT ||
            LOWORD(lp) == NIN_KEYSELECT) {
          showMenu(GET_X_LPARAM_(wp), GET_Y_LPARAM_(wp));
        }
        return 0;
      case kRedraw:
        redrawQueued_ = false;
        modifyTip();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        if (wp) {
          // The session ends: Windows may stop the process as soon as this
          // returns, so quit in order now.
          if (terminate_) terminate_();
          removeIcon();
          finish();
        }
        return 0;
      case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        removeIcon();  // while the window still exists
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  static int GET_X_LPARAM_(WPARAM wp) { return static_cast<short>(LOWORD(wp)); }
  static int GET_Y_LPARAM_(WPARAM wp) { return static_cast<short>(HIWORD(wp)); }

  NOTIFYICONDATAW iconData() const {
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof nid;
    nid.hWnd = window_;
    nid.uID = kIconId;
    return nid;
  }

  void addIcon() {
    NOTIFYICONDATAW nid = iconData();
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    nid.uCallbackMessage = kIconMessage;
    nid.hIcon = icon_;
    std::string tip = menu_.Tooltip();
    copyCut(nid.szTip, Widen(tip.empty() ? "Brisvane Zaduvovov" : tip));
    if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
      // Taskbar not there yet (early at login): TaskbarCreated brings it.
      options_.log->Log("tray icon not added yet; waiting for the taskbar");
      return;
    }
    nid.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &nid);
  }

  void removeIcon() {
    if (removed_) return;
    removed_ = true;
    NOTIFYICONDATAW nid = iconData();
    Shell_NotifyIconW(NIM_DELETE, &nid);
  }

  void modifyTip() {
    NOTIFYICONDATAW nid = iconData();
    nid.uFlags = NIF_TIP | NIF_SHOWTIP;
    copyCut(nid.szTip, Widen(menu_.Tooltip()));
    Shell_NotifyIconW(NIM_MODIFY, &nid);
  }

  void redrawLater() {
    std::lock_guard lock(mu_);
    if (hwnd_ == nullptr || redrawQueued_.exchange(true)) return;
    PostMessageW(hwnd_, kRedraw, 0, 0);
  }

  // Appends `items` to `popup`; every item that can be clicked gets the next
  // command number, which names its entry in `commands` (from 1). A child
  // reports top item `top` and its key; top items (top < 0) their place.
  static void appendItems(HMENU popup, const std::vector<TrayItem>& items, int top,
                          std::vector<TrayClick>& commands) {
    for (size_t i = 0; i < items.size(); ++i) {
      const TrayItem& it = items[i];
      if (!it.visible) continue;
      if (it.kind == TrayItem::Kind::kSeparator) {
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      UINT flags = MF_STRING;
      if (!it.enabled) flags |= MF_GRAYED;
      if (it.checked) flags |= MF_CHECKED;
      std::wstring title = Widen(it.title);
      const int id = top < 0 ? static_cast<int>(i) : top;
      if (!it.children.empty()) {
        HMENU sub = CreatePopupMenu();
        if (sub == nullptr) continue;
        appendItems(sub, it.children, id, commands);
        // The parent owns the submenu from here: DestroyMenu frees both.
        if (!AppendMenuW(popup, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), title.c_str())) {
          DestroyMenu(sub);
        }
        continue;
      }
      UINT_PTR command = 0;  // a child without a key (a header) reports nothing
      if (top < 0 || !it.key.empty()) {
        commands.push_back(TrayClick{id, top < 0 ? std::string() : it.key});
        command = commands.size();
      }
      AppendMenuW(popup, command == 0 ? flags | MF_GRAYED : flags, command, title.c_str());
    }
  }

  // Builds the popup from the menu as it is now; hidden items are left out
  // and reappear at their place when shown again.
  void showMenu(int x, int y) {
    if (menuOpen_) return;
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr) return;
    std::vector<TrayClick> commands;
    appendItems(popup, menu_.Items(), -1, commands);
    menuOpen_ = true;
    // The window must be in front, or the menu does not close when the
    // user clicks elsewhere.
    SetForegroundWindow(window_);
    UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    int cmd = static_cast<int>(TrackPopupMenu(
        popup, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0,
        window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    menuOpen_ = false;
    DestroyMenu(popup);
    if (cmd > 0 && static_cast<size_t>(cmd) <= commands.size()) {
      menu_.Click(std::move(commands[static_cast<size_t>(cmd - 1)]));
    }
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (exit_) exit_();
  }

  TrayMenu& menu_;
  TrayIconOptions options_;
  std::function<void()> exit_;
  std::function<void()> terminate_;
  UINT taskbarCreated_ = 0;
  HICON icon_ = nullptr;

  std::mutex mu_;
  std::condition_variable quitCv_;
  bool quit_ = false;
  HWND hwnd_ = nullptr;  // set while the loop runs, for other threads
  std::atomic<bool> redrawQueued_{false};

  // Used on the loop's thread only.
  HWND window_ = nullptr;
  bool removed_ = false;
  bool menuOpen_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<TrayIcon> NewTrayIcon(TrayMenu& menu, TrayIconOptions options) {
  return std::make_unique<WindowsTrayIcon>(menu, std::move(options));
}

}  // namespace bv
