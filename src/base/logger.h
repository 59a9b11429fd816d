// The line logger shared by the shell and the agent. Each line is
// "YYYY/MM/DD HH:MM:SS message\n" in local time, handed to the sink in one
// piece; callers are serialised, so lines never interleave. No levels.
// A message is always one line of at most kLogLineLimit bytes: control
// characters in it are escaped (one final newline is dropped), and a longer
// one is cut between two characters and ends with "…".
#pragma once

#include <cstddef>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace bv {

// Whole line with its stamp and newline (for stamps of the usual length).
inline constexpr size_t kLogLineLimit = 4096;

class Logger {
 public:
  // Receives each finished line, newline included.
  using Sink = std::function<void(std::string_view line)>;
  // Gives the "YYYY/MM/DD HH:MM:SS" prefix for the current moment.
  using Stamp = std::function<std::string()>;

  Logger(Sink sink, Stamp stamp) : sink_(std::move(sink)), stamp_(std::move(stamp)) {}

  // A logger that drops everything.
  static std::shared_ptr<Logger> Discard();

  void Log(std::string_view message);

 private:
  std::mutex mu_;
  Sink sink_;
  Stamp stamp_;
};

// "YYYY/MM/DD HH:MM:SS" from calendar fields.
std::string FormatStamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace bv
