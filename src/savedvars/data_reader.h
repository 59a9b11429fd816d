// The direct reader: evaluates a chunk in the data form the game writes
// without the interpreter, building the requested globals' plain values.
//
// The data form is a sequence of statements `Name = value`, each optionally
// followed by ';', where a value is nil, true, false, a numeral (with any
// number of unary minus signs), a string, or a table constructor whose fields
// are `[value] = value`, `Name = value` or positional values. The results are
// those of evaluating the chunk in Lua 5.1 and converting with ToPlain: later
// stores win, positional items are stored 50 at a time as the interpreter
// stores them, 1 and 1.0 are one key, nil removes, and a zero constant takes
// the sign of the chunk's first zero constant, as in the interpreter's
// constant table. Unlike the interpreter it has no limit on the number of
// constants or registers, and nests as deep as the nesting ceiling.
//
// Anything outside that form, or anything the interpreter would reject or
// fail on at run time, is reported as kNotDataForm, so that the caller hands
// the chunk to the interpreter.
//
// The budget, when given, is charged for every value built for a requested
// global (every stored value, also one that a later store replaces); once
// it is spent the reading ends with kOverBudget.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "savedvars/budget.h"
#include "savedvars/load.h"

namespace bv::savedvars {

enum class DirectOutcome {
  kRead,              // globals holds the requested globals
  kNotDataForm,       // the interpreter must evaluate the chunk
  kConversionFailed,  // error holds "<name>: global <global>: ..."
  kTimeLimit,         // the deadline expired
  kOverBudget,        // error holds "<name>: <global> is too large to send: ..."
};

struct DirectReading {
  DirectOutcome outcome = DirectOutcome::kNotDataForm;
  Globals globals;
  Error error;
};

DirectReading ReadDirect(std::string_view source, std::string_view name, int depthLimit,
                         const std::vector<std::string>& globals,
                         const std::optional<Deadline>& deadline, OutputBudget* budget = nullptr);

}  // namespace bv::savedvars
