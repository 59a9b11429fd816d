# Cross-compiling for 64-bit Windows with MinGW-w64 (the -posix variant: it has std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Third-party libraries built by scripts/windows-deps.
if(DEFINED ENV{BRISVANE_DEPS})
  set(BV_WINDOWS_DEPS "$ENV{BRISVANE_DEPS}/x86_64-w64-mingw32")
else()
  set(BV_WINDOWS_DEPS "$ENV{HOME}/.cache/brisvane-deps/x86_64-w64-mingw32")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${BV_WINDOWS_DEPS}")
set(CMAKE_PREFIX_PATH "${BV_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine; wine64 lives in Wine's library folder, not on PATH.
# tests/support/wine_run starts a program again when Wine failed to start it.
find_program(BV_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BV_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine_run;${BV_WINE64}")
endif()
