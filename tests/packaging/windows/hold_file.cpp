// Holds a file open, letting others read it but not write or delete it, for
// two minutes or until ended: a test's way to make an installer's write fail.
//   hold_file <path>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HANDLE h = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  Sleep(120000);
  CloseHandle(h);
  return 0;
}
