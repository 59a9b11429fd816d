/*
 * Shows the system's folder dialog on a thread of its own and waits for an answer up to a time
 * limit. PickFolder fills a Job and starts dialogThread, which enters COM and runs showDialog;
 * that leaves an HRESULT, the step reached and either the folder or a cancel mark in the Job. The
 * caller reads these results only once the thread has ended, so they need no lock.
 */
#include "platform/folder_picker.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <chrono>
#include <memory>

#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

// One dialog's work, shared by the caller and the dialog's thread (which
// may outlive a caller that stopped waiting).
struct Job {
  std::wstring title, start;
  HRESULT hr = E_FAIL;
  const char* step = "start the dialog";  // what failed, for the message
  bool cancelled = false;
  std::wstring folder;
};

// Releases a COM interface at the end of the scope.
template <class T>
struct Releaser {
  T* p = nullptr;
  ~Releaser() {
    if (p != nullptr) p->Release();
  }
};

void showDialog(Job& job) {
  Releaser<IFileOpenDialog> dialog;
  job.step = "create the folder dialog";
  job.hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                            IID_PPV_ARGS(&dialog.p));
  if (FAILED(job.hr)) return;
  FILEOPENDIALOGOPTIONS options = 0;
  job.step = "set up the folder dialog";
  if (FAILED(job.hr = dialog.p->GetOptions(&options))) return;
  // Added to the dialog's own defaults; limiting the choice to the file system is what lets
  // GetDisplayName give a path below.
  if (FAILED(job.hr = dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
    return;
  }
  if (!job.title.empty()) dialog.p->SetTitle(job.title.c_str());
  if (!job.start.empty()) {
    // A start folder that does not exist is left to the dialog's choice.
    Releaser<IShellItem> start;
    if (SUCCEEDED(
            SHCreateItemFromParsingName(job.start.c_str(), nullptr, IID_PPV_ARGS(&start.p)))) {
      dialog.p->SetFolder(start.p);
    }
  }
  job.step = "show the folder dialog";
  job.hr = dialog.p->Show(nullptr);
  // A cancel arrives as a failure code; it becomes success with a mark, so that PickFolder answers
  // with an empty optional rather than an error.
  if (job.hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    job.cancelled = true;
    job.hr = S_OK;
    return;
  }
  if (FAILED(job.hr)) return;
  Releaser<IShellItem> item;
  job.step = "read the chosen folder";
  if (FAILED(job.hr = dialog.p->GetResult(&item.p))) return;
  PWSTR path = nullptr;
  if (FAILED(job.hr = item.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) return;
  job.folder = path;
  CoTaskMemFree(path);
}

DWORD WINAPI dialogThread(LPVOID param) {
  // Takes over the heap-allocated shared_ptr, so the Job lives until this thread is done even when
  // the caller has gone.
  std::unique_ptr<std::shared_ptr<Job>> owned(static_cast<std::shared_ptr<Job>*>(param));
  Job& job = **owned;
  // The shell's dialogs want a single-threaded apartment of their own.
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(co)) {
    job.hr = co;
    job.step = "start COM for the folder dialog";
    return 0;
  }
  // The interfaces showDialog holds are released as it returns, which has to come before
  // CoUninitialize.
  showDialog(job);
  CoUninitialize();
  return 0;
}

BOOL CALLBACK closeWindow(HWND window, LPARAM) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

DWORD millis(std::chrono::milliseconds ms) {
  // A negative limit becomes 0, and a huge one can neither wrap nor become INFINITE, which would
  // wait for ever.
  return static_cast<DWORD>(std::min<long long>(std::max<long long>(ms.count(), 0), INFINITE - 1));
}

}  // namespace

Result<std::optional<std::string>> PickFolder(const FolderPickerOptions& options) {
  auto job = std::make_shared<Job>();
  job->title = Widen(options.title);
  job->start = Widen(options.startFolder);
  auto* param = new std::shared_ptr<Job>(job);
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, dialogThread, param, 0, &threadId);
  if (thread == nullptr) {
    DWORD code = GetLastError();
    // No thread started to take ownership, so the pointer is freed here.
    delete param;
    return Fail(WindowsError("start the folder dialog's thread", code));
  }
  DWORD waited = WaitForSingleObject(thread, millis(options.limit));
  if (waited == WAIT_TIMEOUT) {
    // Out of time: the dialog is told to close, as by its close button.
    EnumThreadWindows(threadId, closeWindow, 0);
    // A second, bounded wait gives the dialog time to close. The Job stays unread, as the thread
    // may still be writing to it.
    WaitForSingleObject(thread, 10'000);
    CloseHandle(thread);
    return Fail("the folder dialog got no answer in " + std::to_string(options.limit.count()) +
                " s");
  }
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0)
    return Fail(WindowsError("wait for the folder dialog", GetLastError()));
  if (job->hr == REGDB_E_CLASSNOTREG) {
    return Fail(WrapText(errNoFolderPicker, WindowsError(job->step, static_cast<DWORD>(job->hr))));
  }
  if (FAILED(job->hr)) return Fail(WindowsError(job->step, static_cast<DWORD>(job->hr)));
  if (job->cancelled) return std::optional<std::string>();
  return std::optional<std::string>(Narrow(job->folder));
}

}  // namespace bv
