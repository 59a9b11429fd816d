// Choosing the certificate file for libcurl among the places systems use.
#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "platform/http_os.h"

namespace bv {

namespace {

bool isFile(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

}  // namespace

std::string PickCaFile(std::string_view builtin, std::span<const std::string_view> candidates) {
  if (builtin.empty() || isFile(builtin)) return "";
  for (std::string_view place : candidates) {
    if (isFile(place)) return std::string(place);
  }
  return "";
}

}  // namespace bv
