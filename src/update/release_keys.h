// The public keys this program trusts for its updates: those of the
// `updateKeys` build setting, built in at configure time. None: updates are
// off in this build.
#pragma once

#include <vector>

#include "update/minisign.h"

namespace bv {

std::vector<MinisignKey> BuiltInUpdateKeys();

}  // namespace bv
