// A windowed program, as BrisvaneCompanion.exe is, that writes one line to
// standard output and one to standard error through the program's own
// functions (what -list-backups prints goes the same way).
#include "platform/process.h"

int main() {
  bv::WriteStdout(
      "_retail_/\xC3\x84"
      "CCOUNT/2026-12-15T21-04-05Z-0123456789ab.lua.gz\n");
  bv::WriteStderr("standard error \xE2\x80\xA6\n");
  return 0;
}
