#include "platform/shell_open.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/wide.h"

namespace bv {

bool ShellOpen(const std::string& target) {
  // The shell's handlers may use COM; give this thread its own apartment for
  // the call.
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring wide = Widen(target);
  HINSTANCE rc = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(co)) CoUninitialize();
  return reinterpret_cast<INT_PTR>(rc) > 32;
}

}  // namespace bv
