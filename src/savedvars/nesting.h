// How deep a value may sit below its global.
#pragma once

namespace bv::savedvars {

// Conversion and the direct reader never go deeper than this, whatever the
// caller's depth limit: a table that contains itself would otherwise recurse
// without end when no limit is set.
constexpr int kNestingCeiling = 1000;

// The limit in force for a caller's depth limit (0 or negative: none).
constexpr int EffectiveDepthLimit(int depthLimit) {
  return depthLimit > 0 && depthLimit < kNestingCeiling ? depthLimit : kNestingCeiling;
}

}  // namespace bv::savedvars
