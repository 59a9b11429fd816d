// The tray icon built into the program: the bytes of src/app/icon/brisvane.ico.
#pragma once

#include <string_view>

namespace bv {

std::string_view IconBytes();

}  // namespace bv
