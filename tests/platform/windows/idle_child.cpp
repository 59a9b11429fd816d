// Waits a minute and ends: a program that tests copy and start under another
// name. Only the system's own libraries, so that a copy runs anywhere.
#include <windows.h>

int main() {
  Sleep(60000);
  return 0;
}
