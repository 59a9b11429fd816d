#include "platform/single_instance.h"

#include <windows.h>

namespace bv {

bool ClaimSingleInstance() {
  // Never closed: the system removes the mutex when the process ends.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\BrisvaneCompanion");
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) return false;
  return true;
}

}  // namespace bv
