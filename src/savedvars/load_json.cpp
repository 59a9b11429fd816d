#include "savedvars/load_json.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/str_cat.h"
#include "platform/large_memory.h"
#include "savedvars/budget.h"
#include "savedvars/json_reader.h"
#include "savedvars/to_json.h"

namespace bv::savedvars {
namespace {

// The source's pages are given back this many bytes at a time (a huge page),
// at most one step behind the reader.
constexpr uintptr_t kReleaseStep = uintptr_t{2} << 20;
// The record's pages are mapped in up to this far ahead of its end.
constexpr size_t kMapAhead = size_t{256} << 10;

// Keeps the memory of a reading small and cheap to touch: gives back the
// source's pages behind the reader (when the source may be given back), and
// maps in the record's pages a step ahead of its end with one call, where
// the writes would otherwise fault page by page (a fault costs some 10 µs
// on a virtual machine). The record's pages ahead stay within its capacity.
class ReadingPages : public ReadProgress {
 public:
  ReadingPages(std::string_view source, bool releasable, std::string* out)
      : from_(reinterpret_cast<uintptr_t>(source.data())),
        released_(from_),
        releasable_(releasable),
        out_(out) {}

  void ReadUpTo(size_t offset) override {
    if (releasable_) releaseBehind(offset);
    mapAhead();
  }
  bool released() const { return released_ > from_; }

 private:
  void releaseBehind(size_t offset) {
    const uintptr_t end = (from_ + offset) & ~(kReleaseStep - 1);
    if (end <= released_) return;
    ReleasePages(reinterpret_cast<void*>(released_), end - released_);
    released_ = end;
  }
  void mapAhead() {
    char* data = out_->data();
    if (data != mappedData_) {  // a new buffer: nothing of it is mapped yet
      mappedData_ = data;
      mappedTo_ = 0;
    }
    const size_t end = out_->size();
    if (mappedTo_ >= end + kMapAhead / 2) return;  // still well ahead
    const size_t from = std::max(mappedTo_, end);
    const size_t to = std::min(out_->capacity(), end + kMapAhead);
    if (to <= from) return;
    PrefaultBuffer(data + from, to - from);
    mappedTo_ = to;
  }

  uintptr_t from_;
  uintptr_t released_;  // the source's bytes before this address are given back
  bool releasable_;
  std::string* out_;
  const char* mappedData_ = nullptr;
  size_t mappedTo_ = 0;  // the record's bytes before this offset are mapped
};

Result<bool> loadJson(std::string_view source, const ReleasableSource* releasable,
                      std::string_view name, int64_t byteLimit, std::chrono::nanoseconds timeLimit,
                      int depthLimit, std::string_view global, const LoadOptions& options,
                      std::string* out) {
  const size_t outputLimit =
      options.outputLimit != 0 ? options.outputLimit : OutputLimitFor(source.size());
  LoadOptions limits = options;
  limits.outputLimit = outputLimit;
  if (options.reader != Reader::kAuto ||
      (byteLimit > 0 && source.size() > static_cast<uint64_t>(byteLimit))) {
    return LoadAsJson(source, name, byteLimit, timeLimit, depthLimit, global, limits, out);
  }
  const Clock& clock = options.clock != nullptr ? *options.clock : RealClock();
  std::optional<Deadline> deadline;
  if (timeLimit.count() > 0) {
    deadline =
        Deadline{clock.Now() + std::chrono::duration_cast<Clock::Duration>(timeLimit), &clock};
  }
  const size_t base = out->size();
  JsonReading reading;
  ReadingPages pages(source, releasable != nullptr, out);
  try {
    OutputBudget budget(outputLimit, deadline);
    reading = ReadDirectJson(source, name, depthLimit, global, deadline, &budget, out, &pages);
  } catch (const std::bad_alloc&) {
    out->resize(base);
    return Fail(Wrap(Error::New("not enough memory"), StrCat({"evaluate ", name})));
  }
  switch (reading.outcome) {
    case DirectOutcome::kRead:
      if (!reading.found) return false;
      if (!reading.nonFinite) {
        if (out->size() - base > outputLimit) {
          out->resize(base);
          return Fail(TooLargeToSend(name, global, outputLimit));
        }
        return true;
      }
      // ToJson's error, for the number it meets first.
      out->resize(base);
      break;
    case DirectOutcome::kTimeLimit:
      return Fail(TimeLimitExceeded(name));
    case DirectOutcome::kOverBudget:
      return Fail(reading.error);
    case DirectOutcome::kConversionFailed:
    case DirectOutcome::kNotDataForm:
      break;
  }
  // What the reading wrote into the record is not needed: its pages go back
  // before the interpreter's turn.
  ReleasePages(out->data() + base, out->capacity() - base);
  // The bytes given back are read again, after what is left of the first
  // read is freed.
  std::string again;
  if (pages.released()) {
    std::string().swap(*releasable->bytes);
    Result<std::string> read = releasable->readAgain();
    if (!read) return Fail(read.error());
    again = std::move(*read);
    source = again;
  }
  // A source that may be given back is, once the interpreter has compiled it.
  if (releasable != nullptr) {
    limits.compiled = [source] { ReleasePages(const_cast<char*>(source.data()), source.size()); };
  }
  // The rest of the time limit, for the interpreter.
  std::chrono::nanoseconds rest = timeLimit;
  if (deadline) {
    rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->at - clock.Now());
    if (rest.count() <= 0) return Fail(TimeLimitExceeded(name));
  }
  // A file found not to be in the data form is not read so again.
  if (reading.outcome == DirectOutcome::kNotDataForm) limits.reader = Reader::kInterpreterOnly;
  return LoadAsJson(source, name, byteLimit, rest, depthLimit, global, limits, out);
}

}  // namespace

Result<bool> LoadJson(std::string_view source, std::string_view name, int64_t byteLimit,
                      std::chrono::nanoseconds timeLimit, int depthLimit, std::string_view global,
                      const LoadOptions& options, std::string* out) {
  return loadJson(source, nullptr, name, byteLimit, timeLimit, depthLimit, global, options, out);
}

Result<bool> LoadJson(const ReleasableSource& source, std::string_view name, int64_t byteLimit,
                      std::chrono::nanoseconds timeLimit, int depthLimit, std::string_view global,
                      const LoadOptions& options, std::string* out) {
  return loadJson(*source.bytes, &source, name, byteLimit, timeLimit, depthLimit, global, options,
                  out);
}

}  // namespace bv::savedvars
