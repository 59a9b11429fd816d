// A loopback port that nothing listens on, for tests of refused connections:
// the test binds it itself and closes it again, rather than trusting that no
// program on the machine uses some fixed port.
#pragma once

namespace bv::testing {

// A port on 127.0.0.1 just bound and closed, or 0 when no socket could be had.
int ClosedLoopbackPort();

}  // namespace bv::testing
