// A yes-or-no question and a message for the user, in the system's own
// dialogs captioned with the program's name. Each waits until the user
// answers: call them from a task of the program, never from the tray loop's
// thread.
//
// Windows: message boxes in front of other windows. Elsewhere: GTK message
// dialogs shown by the tray icon's loop while it runs; without that loop (no
// graphical session, before it starts or after it ended) the question
// answers no and the message goes to `log`, as does a question still open
// when the loop ends.
#pragma once

#include <string>

#include "base/logger.h"

namespace bv {

// True when the user answered yes.
[[nodiscard]] bool AskUser(const std::string& question, Logger& log);
void TellUser(const std::string& message, Logger& log);

}  // namespace bv
