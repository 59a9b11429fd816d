#include "platform/dialogs.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace bv {
namespace {

constexpr wchar_t kCaption[] = L"Brisvane Zaduvovov";
// No owner window: the box must still come to the front of the desktop.
constexpr UINT kInFront = MB_SETFOREGROUND | MB_TOPMOST;

}  // namespace

bool AskUser(const std::string& question, Logger& log) {
  int answer = MessageBoxW(nullptr, Widen(question).c_str(), kCaption,
                           MB_YESNO | MB_ICONQUESTION | kInFront);
  if (answer == 0) {
    log.Log("cannot ask (error " + std::to_string(GetLastError()) + "); answered no: " + question);
  }
  return answer == IDYES;
}

void TellUser(const std::string& message, Logger& log) {
  if (MessageBoxW(nullptr, Widen(message).c_str(), kCaption,
                  MB_OK | MB_ICONINFORMATION | kInFront) == 0) {
    log.Log(message);
  }
}

}  // namespace bv
