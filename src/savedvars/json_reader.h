// The one-pass reader: evaluates a chunk in the data form the game writes
// (see data_reader.h) and writes one global's JSON text as it reads, with no
// value tree in between.
//
// Each table's members are written into the output as they are read and
// finished into the table's JSON once it closes (json_members.h). The data
// form has no references, so every table appears once in the text. The
// results, outcomes, budget charges and looks at the clock are those of
// ReadDirect followed by ToJson; a value holding a number that JSON cannot
// write is reported (nonFinite) so that the caller can give ToJson's error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "savedvars/budget.h"
#include "savedvars/data_reader.h"

namespace bv::savedvars {

struct JsonReading {
  // kRead: the global's JSON text follows what *out held before (when
  // found); otherwise *out is as it was.
  DirectOutcome outcome = DirectOutcome::kNotDataForm;
  bool found = false;      // the global is assigned a value other than nil
  bool nonFinite = false;  // that value holds a NaN or an infinity
  Error error;             // kConversionFailed and kOverBudget, as ReadDirect's
};

// Told now and then how far the reader has gone: it never looks at the
// source's bytes before that offset again.
class ReadProgress {
 public:
  virtual void ReadUpTo(size_t offset) = 0;

 protected:
  ~ReadProgress() = default;
};

JsonReading ReadDirectJson(std::string_view source, std::string_view name, int depthLimit,
                           std::string_view global, const std::optional<Deadline>& deadline,
                           OutputBudget* budget, std::string* out,
                           ReadProgress* progress = nullptr);

}  // namespace bv::savedvars
