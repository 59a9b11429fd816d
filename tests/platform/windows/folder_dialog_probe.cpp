// Opens the folder dialog with the title and start folder given and prints
// what came back: "chosen <path>", "cancelled" or "error <message>".
//   folder_dialog_probe <title> [<start folder>]
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_picker.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = bv::ProcessArgs(argc, argv);
  bv::FolderPickerOptions options;
  if (!args.empty()) options.title = args[0];
  if (args.size() > 1) options.startFolder = args[1];
  options.limit = std::chrono::seconds(60);
  bv::Result<std::optional<std::string>> got = bv::PickFolder(options);
  if (!got) {
    bv::WriteStdout("error " + got.error().message() + "\n");
    return 2;
  }
  bv::WriteStdout(*got ? "chosen " + **got + "\n" : std::string("cancelled\n"));
  return 0;
}
