#include "support/symbolic_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bv::testing {

Error MakeSymbolicLink(const std::string& target, const std::filesystem::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return Error::New("symlink " + link.string() + ": " + std::strerror(errno));
  }
  return Error();
}

}  // namespace bv::testing
