// What a program we start sees of signals: none blocked, and SIGTERM, SIGINT
// and SIGPIPE back at their defaults, whatever the starting thread blocks or
// handles.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace bv {

inline void SetPlainSignals(posix_spawnattr_t& attr) {
  sigset_t none, deflt;
  sigemptyset(&none);
  sigemptyset(&deflt);
  sigaddset(&deflt, SIGTERM);
  sigaddset(&deflt, SIGINT);
  sigaddset(&deflt, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &deflt);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace bv
