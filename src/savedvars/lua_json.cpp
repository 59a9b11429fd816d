/*
 * Walks a Lua value depth first and appends its JSON text directly, with no tree in between. A
 * table is scanned once to choose a form: keys 1..n are read back in order as an array, while
 * other keys are gathered, named and sorted before an object is written. Containers and their
 * elements recurse through one shared output string, one budget and one Lua stack, which the entry
 * point restores on a normal return. A refusal or a passed deadline travels up at once, and the
 * entry point then cuts the output back to its starting length, so half-written text never reaches
 * the caller.
 */
#include "savedvars/lua_json.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "savedvars/key_text.h"
#include "savedvars/nesting.h"
#include "savedvars/value.h"

namespace bv::savedvars {
namespace {

using Outcome = LuaJsonOutcome;

// One member of a table in the map form, as lua_next gave it. Its name
// points into the key's string or into the level's texts; a scalar value is
// kept as it is, a table is fetched again by its key when it is written.
struct Entry {
  const char* name;
  uint32_t nameSize;
  uint32_t textSize;  // of a string value
  // Where the name of a number key starts in the level's texts. An offset is kept because that
  // string may move as it grows; it becomes a pointer once all keys are read.
  uint32_t nameOffset;
  uint8_t keyType;
  uint8_t valueType;
  // keyType and valueType tell which member is set. The text pointers borrow Lua's own strings,
  // which stay alive because the table still holds them and nothing here changes it.
  union {
    const char* text;
    double number;
    bool boolean;
  } key, value;
};

// The members of the tables being written at one depth, kept between tables
// so that their room is allocated once.
struct Level {
  std::vector<Entry> entries;
  std::string names;  // the texts of keys that are not strings
};

class Writer {
 public:
  Writer(lua_State* L, int limit, OutputBudget* budget, std::string* out, size_t end)
      : L_(L), limit_(limit), budget_(budget), out_(*out), end_(end) {}

  Outcome value(int index, int depth);

 private:
  Outcome table(int table, int depth);
  Outcome list(int table, size_t size, int depth);
  Outcome map(int table, size_t pairs, int depth);
  Outcome scalar(const Entry& entry, int depth);

  // ToPlain's charges: a value, and its text.
  bool charge(size_t bytes) { return budget_ == nullptr || budget_->Charge(bytes); }
  // Tells why a charge failed. Only a passed deadline is reported as such; a budget spent in
  // another way is a refusal, which sends the caller to the tree's path.
  Outcome spent() const {
    return budget_ != nullptr && budget_->state() == OutputBudget::State::kTimeLimit
               ? Outcome::kTimeLimit
               : Outcome::kRefused;
  }
  bool tooLong() const { return out_.size() > end_; }
  // Recursion from a table at one depth uses only deeper levels, so the entries being walked are
  // not overwritten by a nested table.
  Level& level(int depth) {
    while (levels_.size() <= static_cast<size_t>(depth)) levels_.emplace_back();
    return levels_[depth];
  }

  lua_State* L_;
  int limit_;
  OutputBudget* budget_;
  std::string& out_;
  // A length of the whole output string, counting what it held before this call, not a count of
  // appended bytes.
  size_t end_;
  std::deque<Level> levels_;  // a deque: a level stays where it is while deeper ones are added
};

// index must be absolute: the table walks push keys and values, which would shift what a negative
// index refers to. The charge comes before any text is written, so a spent budget stops the work
// early.
Outcome Writer::value(int index, int depth) {
  if (depth > limit_) return Outcome::kRefused;
  const int type = lua_type(L_, index);
  const size_t text = type == LUA_TSTRING ? lua_objlen(L_, index) : 0;
  if (!charge(OutputBudget::kValueCost + text)) return spent();
  switch (type) {
    case LUA_TNIL:
      out_ += "null";
      return Outcome::kWritten;
    case LUA_TBOOLEAN:
      out_ += lua_toboolean(L_, index) ? "true" : "false";
      return Outcome::kWritten;
    case LUA_TNUMBER:
      return AppendJsonNumber(out_, lua_tonumber(L_, index)) ? Outcome::kWritten
                                                             : Outcome::kRefused;
    case LUA_TSTRING: {
      size_t size = 0;
      const char* bytes = lua_tolstring(L_, index, &size);
      if (size > Value::kMaxSize) return Outcome::kRefused;
      AppendJsonString(out_, std::string_view(bytes, size));
      return tooLong() ? Outcome::kRefused : Outcome::kWritten;
    }
    case LUA_TTABLE:
      return table(index, depth);
    default:
      return Outcome::kRefused;
  }
}

// Does for a gathered scalar what value does for one on the stack, with the same depth test and
// charge, but without another table lookup. String sizes were already checked when the entry was
// made. Types that were gathered but cannot be written end in the default case.
Outcome Writer::scalar(const Entry& entry, int depth) {
  if (depth > limit_) return Outcome::kRefused;
  const size_t text = entry.valueType == LUA_TSTRING ? entry.textSize : 0;
  if (!charge(OutputBudget::kValueCost + text)) return spent();
  switch (entry.valueType) {
    case LUA_TBOOLEAN:
      out_ += entry.value.boolean ? "true" : "false";
      return Outcome::kWritten;
    case LUA_TNUMBER:
      return AppendJsonNumber(out_, entry.value.number) ? Outcome::kWritten : Outcome::kRefused;
    case LUA_TSTRING:
      AppendJsonString(out_, std::string_view(entry.value.text, entry.textSize));
      return tooLong() ? Outcome::kRefused : Outcome::kWritten;
    default:
      return Outcome::kRefused;
  }
}

Outcome Writer::table(int table, int depth) {
  const int top = lua_gettop(L_);
  // Room for the key and value of lua_next with one slot to spare. Each nested table asks again
  // for its own.
  if (!lua_checkstack(L_, 3)) return Outcome::kRefused;
  // ToPlain's test of the list form: the keys are exactly 1..n.
  size_t pairs = 0;
  bool allIndices = true;
  int64_t largest = 0;
  lua_pushnil(L_);
  while (lua_next(L_, table) != 0) {
    ++pairs;
    int64_t index = 0;
    // The type is tested first because lua_tonumber would also accept a string such as "1", which
    // must stay a string key.
    if (allIndices && lua_type(L_, -2) == LUA_TNUMBER &&
        IsListIndex(lua_tonumber(L_, -2), &index)) {
      largest = std::max(largest, index);
    } else {
      allIndices = false;
    }
    lua_pop(L_, 1);
  }
  // An empty table has no keys to tell an array from an object, so it is written as null.
  if (pairs == 0) {
    out_ += "null";
    return Outcome::kWritten;
  }
  if (pairs > Value::kMaxSize) return Outcome::kRefused;
  // Keys are distinct, so when all are indices and the largest equals their count, there are no
  // gaps. Keys 1, 2 and 3 give 3 and 3, a list; keys 1, 2 and 4 give a largest of 4 for 3 pairs, a
  // map.
  const Outcome written = allIndices && static_cast<uint64_t>(largest) == pairs
                              ? list(table, pairs, depth)
                              : map(table, pairs, depth);
  // Drops the key and value that map leaves on the stack when it returns in the middle of its
  // walk.
  lua_settop(L_, top);
  return written;
}

Outcome Writer::list(int table, size_t size, int depth) {
  out_ += '[';
  for (size_t i = 1; i <= size; ++i) {
    if (i > 1) out_ += ',';
    // Fetching by index gives the elements in order, which lua_next does not promise.
    lua_rawgeti(L_, table, static_cast<int>(i));
    const Outcome written = value(lua_gettop(L_), depth + 1);
    lua_pop(L_, 1);
    if (written != Outcome::kWritten) return written;
  }
  out_ += ']';
  return Outcome::kWritten;
}

Outcome Writer::map(int table, size_t pairs, int depth) {
  Level& level = this->level(depth);
  std::vector<Entry>& entries = level.entries;
  std::string& names = level.names;
  entries.clear();
  names.clear();
  entries.reserve(pairs);
  lua_pushnil(L_);
  while (lua_next(L_, table) != 0) {
    Entry entry{};
    entry.keyType = static_cast<uint8_t>(lua_type(L_, -2));
    entry.valueType = static_cast<uint8_t>(lua_type(L_, -1));
    switch (entry.keyType) {
      case LUA_TSTRING: {
        size_t size = 0;
        entry.key.text = lua_tolstring(L_, -2, &size);  // a string key: not converted
        if (size > Value::kMaxSize) return Outcome::kRefused;
        entry.name = entry.key.text;
        entry.nameSize = static_cast<uint32_t>(size);
        break;
      }
      case LUA_TNUMBER: {
        entry.key.number = lua_tonumber(L_, -2);
        entry.nameOffset = static_cast<uint32_t>(names.size());
        AppendNumberKeyText(names, entry.key.number);
        entry.nameSize = static_cast<uint32_t>(names.size() - entry.nameOffset);
        break;
      }
      case LUA_TBOOLEAN:
        entry.key.boolean = lua_toboolean(L_, -2) != 0;
        entry.name = entry.key.boolean ? "true" : "false";
        entry.nameSize = entry.key.boolean ? 4 : 5;
        break;
      default:
        return Outcome::kRefused;
    }
    switch (entry.valueType) {
      case LUA_TBOOLEAN:
        entry.value.boolean = lua_toboolean(L_, -1) != 0;
        break;
      case LUA_TNUMBER:
        entry.value.number = lua_tonumber(L_, -1);
        break;
      case LUA_TSTRING: {
        size_t size = 0;
        entry.value.text = lua_tolstring(L_, -1, &size);
        if (size > Value::kMaxSize) return Outcome::kRefused;
        entry.textSize = static_cast<uint32_t>(size);
        break;
      }
      default:  // a table is fetched again; anything else is refused when written
        break;
    }
    // Charges for the member's name; the value is charged separately when it is written.
    if (!charge(OutputBudget::kValueCost + entry.nameSize)) return spent();
    entries.push_back(entry);
    lua_pop(L_, 1);
  }
  // The names string has stopped growing, so pointers into it now hold.
  for (Entry& entry : entries) {
    if (entry.keyType == LUA_TNUMBER) entry.name = names.data() + entry.nameOffset;
  }
  auto nameOf = [](const Entry& e) { return std::string_view(e.name, e.nameSize); };
  std::sort(entries.begin(), entries.end(),
            [&](const Entry& x, const Entry& y) { return nameOf(x) < nameOf(y); });
  // Two keys of one name: the tree keeps the string key's member.
  for (size_t i = 1; i < entries.size(); ++i) {
    // Sorting has put equal names side by side, so comparing neighbours is enough. The keys true
    // and "true" collide this way.
    if (nameOf(entries[i - 1]) == nameOf(entries[i])) return Outcome::kRefused;
  }

  out_ += '{';
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (i > 0) out_ += ',';
    AppendJsonString(out_, nameOf(entry));
    out_ += ':';
    Outcome written;
    // Only the key was kept for a table value, so it is pushed again with its original type: the
    // name of a number key would look up a different, string key.
    if (entry.valueType == LUA_TTABLE) {
      switch (entry.keyType) {
        case LUA_TSTRING:
          lua_pushlstring(L_, entry.key.text, entry.nameSize);
          break;
        case LUA_TNUMBER:
          lua_pushnumber(L_, entry.key.number);
          break;
        default:
          lua_pushboolean(L_, entry.key.boolean);
          break;
      }
      lua_rawget(L_, table);
      written = value(lua_gettop(L_), depth + 1);
      lua_pop(L_, 1);
    } else {
      written = scalar(entry, depth + 1);
    }
    if (written != Outcome::kWritten) return written;
    // Numbers, booleans and names are not measured as they are written, so the length is checked
    // after each member.
    if (tooLong()) return Outcome::kRefused;
  }
  out_ += '}';
  return Outcome::kWritten;
}

}  // namespace

LuaJsonOutcome AppendLuaJson(lua_State* L, int index, int depthLimit, OutputBudget* budget,
                             std::string* out, size_t limit) {
  const int top = lua_gettop(L);
  // Turns a relative index into an absolute one: with 5 values on the stack, -2 becomes 5 + 1 - 2
  // = 4. Pseudo-indices, at or below LUA_REGISTRYINDEX, are left as they are.
  const int absolute = index < 0 && index > LUA_REGISTRYINDEX ? top + 1 + index : index;
  const size_t base = out->size();
  // No limit, or one whose sum with base would overflow, becomes SIZE_MAX, which no string length
  // exceeds.
  const size_t end = limit == 0 || limit > SIZE_MAX - base ? SIZE_MAX : base + limit;
  Outcome written = Outcome::kRefused;
  try {
    written = Writer(L, EffectiveDepthLimit(depthLimit), budget, out, end).value(absolute, 0);
  } catch (...) {
    out->resize(base);
    throw;
  }
  lua_settop(L, top);
  // Catches text that passed the limit after the last check inside the walk, such as a closing
  // bracket or a list of numbers.
  if (written == Outcome::kWritten && out->size() > end) written = Outcome::kRefused;
  if (written != Outcome::kWritten) out->resize(base);
  return written;
}

}  // namespace bv::savedvars
