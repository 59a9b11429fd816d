/*
 * Turns a message into one bounded line and passes it to the sink. Stamping and escaping happen
 * before the lock is taken, so the mutex covers only the sink call and concurrent lines may arrive
 * slightly out of stamp order.
 */
#include "base/logger.h"

#include <cstdio>

#include "base/short_text.h"

namespace bv {

std::shared_ptr<Logger> Logger::Discard() { return std::make_shared<Logger>(nullptr, nullptr); }

void Logger::Log(std::string_view message) {
  if (!sink_) return;
  std::string line = stamp_ ? stamp_() : std::string();
  line += ' ';
  if (message.ends_with('\n')) message.remove_suffix(1);
  // The newline is added below, after the escaped and bounded message.
  size_t used = line.size() + 1;
  // With a 19-byte stamp and the blank, used is 21 and the message gets 4075 bytes.
  line += ShortText(message, used < kLogLineLimit ? kLogLineLimit - used : 0, Measure::kBytes);
  line += '\n';
  std::lock_guard lock(mu_);
  sink_(line);
}

std::string FormatStamp(int year, int month, int day, int hour, int minute, int second) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return buf;
}

}  // namespace bv
