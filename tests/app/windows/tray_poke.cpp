// Plays, for the running program's tray window, what the shell does to it:
//   tray_poke taskbar-restart   the taskbar is made anew (Explorer restarted):
//                               its icon is gone, TaskbarCreated is broadcast;
//                               the icon must be back
//   tray_poke end-session       the user logs off: WM_QUERYENDSESSION must be
//                               allowed, and once WM_ENDSESSION returns the
//                               icon must be gone
// Waits (bounded) for the program's window first. Exit code 0 when the
// program did its part, 1 with a message when not.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr wchar_t kClassName[] = L"BrisvaneCompanionTray";
constexpr UINT kIconId = 1;
constexpr UINT kLimitMs = 5000;

int fail(const char* what) {
  std::fprintf(stderr, "tray_poke: %s\n", what);
  return 1;
}

// Whether the shell holds the window's icon: changing nothing in an icon
// succeeds only when it is there.
bool iconThere(HWND window) {
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof nid;
  nid.hWnd = window;
  nid.uID = kIconId;
  nid.uFlags = 0;
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

template <class Pred>
bool within(UINT ms, Pred done) {
  for (UINT waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

bool send(HWND window, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR* result) {
  return SendMessageTimeoutW(window, msg, wp, lp, SMTO_ABORTIFHUNG, kLimitMs, result) != 0;
}

int taskbarRestart(HWND window) {
  if (!within(kLimitMs, [&] { return iconThere(window); })) return fail("no icon to start with");
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof nid;
  nid.hWnd = window;
  nid.uID = kIconId;
  if (!Shell_NotifyIconW(NIM_DELETE, &nid) || iconThere(window)) {
    return fail("the icon could not be taken away");
  }
  UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  DWORD_PTR result = 0;
  if (taskbarCreated == 0 || !send(window, taskbarCreated, 0, 0, &result)) {
    return fail("TaskbarCreated could not be sent");
  }
  if (!within(kLimitMs, [&] { return iconThere(window); })) {
    return fail("the icon did not come back after TaskbarCreated");
  }
  return 0;
}

int endSession(HWND window) {
  DWORD_PTR allowed = 0, ignored = 0;
  if (!send(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, &allowed)) {
    return fail("WM_QUERYENDSESSION got no answer");
  }
  if (allowed == FALSE) return fail("the program refused to let the session end");
  if (!send(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, &ignored)) {
    return fail("WM_ENDSESSION got no answer");
  }
  // The window may be gone already; an icon of a window that is not there
  // cannot be modified either, so check only while it exists.
  if (IsWindow(window) && iconThere(window)) return fail("the icon stayed after WM_ENDSESSION");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: tray_poke taskbar-restart|end-session");
  HWND window = nullptr;
  within(kLimitMs * 4, [&] { return (window = FindWindowW(kClassName, nullptr)) != nullptr; });
  if (window == nullptr) return fail("the program's tray window is not there");
  if (std::strcmp(argv[1], "taskbar-restart") == 0) return taskbarRestart(window);
  if (std::strcmp(argv[1], "end-session") == 0) return endSession(window);
  return fail("unknown request");
}
