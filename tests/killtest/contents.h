// The contents the kill test's writer alternates and the test expects: each
// variant of companion.json and of Data.lua is different text of a realistic
// size, so that any mix of two is told apart from both.
#pragma once

#include <string>

#include "companion/config.h"

namespace bv::killtest {

// Variant 0 is what the test writes first; the writer alternates 1 and 2.
inline constexpr int kVariants = 3;

// Sets the record's upload bookkeeping to the variant's (some kilobytes).
void ApplyConfigVariant(Config& cfg, int variant);

// A Data.lua of three megabytes.
std::string DataVariant(int variant);

}  // namespace bv::killtest
