// Lenient JSON decoding on top of nlohmann::json: parse errors become Error
// values, and members are looked up the forgiving way (exact name preferred,
// otherwise the first member whose name matches regardless of letter case).
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"

namespace bv {

using Json = nlohmann::json;

Result<Json> ParseJson(std::string_view text);

// The member called `name`, or nullptr; nullptr also when obj is no object.
const Json* Member(const Json& obj, std::string_view name);

// Typed reads of a member for decoding into a record: an absent member or a
// null leaves `out` unchanged; a member of another type is an error naming it.
Error ReadMember(const Json& obj, std::string_view name, std::string& out);
Error ReadMember(const Json& obj, std::string_view name, bool& out);
Error ReadMember(const Json& obj, std::string_view name, int64_t& out);

}  // namespace bv
