// The running process: its arguments, its executable, a fatal message and
// the way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace bv {

// The arguments after the program name, UTF-8 (from the wide command line on
// Windows; argv elsewhere).
std::vector<std::string> ProcessArgs(int argc, char** argv);

// The full path of the running executable, UTF-8.
[[nodiscard]] Result<std::string> ExecutablePath();

// Writes text to the standard error stream (where one exists).
void WriteStderr(std::string_view text);

// Writes text to the standard output stream (where one exists).
void WriteStdout(std::string_view text);

// Shows a fatal start-up error: a message box captioned "Brisvane Zaduvovov"
// on Windows; standard error elsewhere, plus a desktop notification when a
// graphical session is there. Returns once it was seen (dismissed).
void ShowFatal(const std::string& message);

// The most memory the process has held so far (peak resident set, or peak
// working set on Windows), in bytes; 0 when the system does not tell.
uint64_t PeakMemoryBytes();

// Ends the process at once with code, without running destructors or waiting
// for other threads (their work is left as it is).
[[noreturn]] void ExitNow(int code);

}  // namespace bv
