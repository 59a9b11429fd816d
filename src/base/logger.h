// The line logger shared by the shell and the agent. Each line is
// "YYYY/MM/DD HH:MM:SS message\n" in local time, handed to the sink in one
// piece; callers are serialised, so lines never interleave. No levels.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace bv {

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
