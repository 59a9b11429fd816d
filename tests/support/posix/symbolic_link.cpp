/*
 * Makes the link with symlink() and removes it with the object.
 */
#include "support/symbolic_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bv::testing {

ScopedSymbolicLink::ScopedSymbolicLink(const std::string& target, const std::filesystem::path& link)
    : link_(link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    error_ = Error::New("symlink " + link.string() + ": " + std::strerror(errno));
  }
}

ScopedSymbolicLink::~ScopedSymbolicLink() {
  // After a failure, such as a name already taken, nothing at link_ is ours to remove.
  if (!error_) ::unlink(link_.c_str());
}

}  // namespace bv::testing
