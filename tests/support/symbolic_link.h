// A real symbolic link for a test, also under Wine, whose own
// CreateSymbolicLinkW makes none: there the link is a Linux one, made by
// ln, which is what Wine shows Windows programs as a symbolic link.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace bv::testing {

// Makes `link` point at `target`, a path relative to the link's folder
// (`_retail_`), and removes the link when it goes. Declare it after the
// test's TempDir: under Wine, removing a folder that holds such a link
// never ends.
class ScopedSymbolicLink {
 public:
  ScopedSymbolicLink(const std::string& target, const std::filesystem::path& link);
  ~ScopedSymbolicLink();
  ScopedSymbolicLink(const ScopedSymbolicLink&) = delete;
  ScopedSymbolicLink& operator=(const ScopedSymbolicLink&) = delete;

  // Why there is no link (this system or account cannot make one), or none.
  const Error& error() const { return error_; }

 private:
  std::filesystem::path link_;
  Error error_;
};

}  // namespace bv::testing
