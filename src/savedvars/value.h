// The plain value tree: what a Lua value becomes before it is written as JSON.
//
// A Value is none, a boolean, a number (a double), a text (bytes, unchanged),
// a list or an object. Lists own their elements and objects their members;
// nothing is shared with the interpreter. Values are move-only and compact
// (16 bytes, short texts stored inline), since a large SavedVariables file
// becomes millions of them.
//
// An object's members are kept in ascending byte order of their names, and
// the names are unique: MakeObject sorts and merges them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bv::savedvars {

enum class Kind : uint8_t { kNone, kBoolean, kNumber, kText, kList, kObject };

struct Member;

class Value {
 public:
  // The largest text, list or object a Value holds (sizes are 32-bit).
  static constexpr size_t kMaxSize = UINT32_MAX;

  // Moves and the destruction of scalars are inline: building a large tree
  // moves millions of values, most of which own nothing.
  Value() noexcept { clear(); }  // none
  ~Value() {
    if (owns()) release();
  }
  Value(Value&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    other.clear();
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      if (owns()) release();
      std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
      other.clear();
    }
    return *this;
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  static Value Boolean(bool b);
  static Value Number(double n);
  // Requires bytes.size() <= kMaxSize.
  static Value Text(std::string_view bytes);
  // A list of n elements, each none until set through items().
  static Value List(size_t n);
  // An object of n members, to be filled through members() in ascending,
  // unique name order. Prefer MakeObject, which sorts.
  static Value Object(size_t n);

  Kind kind() const {
    // Tags past kInlineText are one kind further along than their tag.
    auto tag = static_cast<uint8_t>(rep_.heap.tag);
    return static_cast<Kind>(tag <= static_cast<uint8_t>(Tag::kInlineText) ? tag : tag - 1);
  }
  bool boolean() const { return rep_.heap.u.boolean; }
  double number() const { return rep_.heap.u.number; }
  std::string_view text() const {
    if (rep_.small.tag == Tag::kInlineText) return {rep_.small.bytes, rep_.small.size};
    return {rep_.heap.u.text, rep_.heap.size};
  }
  std::span<Value> items() { return {rep_.heap.u.items, rep_.heap.size}; }
  std::span<const Value> items() const { return {rep_.heap.u.items, rep_.heap.size}; }
  std::span<Member> members();
  std::span<const Member> members() const;

 private:
  // The tags that own memory come last (owns()).
  enum class Tag : uint8_t { kNone, kBoolean, kNumber, kInlineText, kHeapText, kList, kObject };
  static constexpr size_t kInline = 14;  // texts up to this many bytes live inside

  void clear() noexcept { rep_.heap.tag = Tag::kNone; }
  // Whether the value holds memory of its own (the tags from kHeapText on).
  bool owns() const noexcept { return rep_.heap.tag >= Tag::kHeapText; }
  void release() noexcept;

  // Both forms begin with the tag, so it can be read through either.
  struct Heap {
    Tag tag;
    uint8_t unused[3];
    uint32_t size;  // bytes of text, elements of a list, members of an object
    union {
      double number;
      bool boolean;
      char* text;
      Value* items;
      Member* members;
    } u;
  };
  struct Inline {
    Tag tag;
    uint8_t size;
    char bytes[kInline];
  };
  union {
    Heap heap;
    Inline small;
  } rep_;
};

struct Member {
  Value name;  // always a text
  Value value;
};

static_assert(sizeof(Value) == 16);

inline std::span<Member> Value::members() { return {rep_.heap.u.members, rep_.heap.size}; }
inline std::span<const Member> Value::members() const {
  return {rep_.heap.u.members, rep_.heap.size};
}

// Deep equality; numbers compare by bits, so -0 and 0 differ and NaN equals
// itself. For tests and the comparison of the two readers.
bool operator==(const Value& a, const Value& b);

// A member whose name came from a table key. When two keys give the same name
// (the number 1 and the string "1"), the string key's member wins.
struct PendingMember {
  Value name;
  Value value;
  bool fromString = false;
};

// An object from members in any order: sorted by name, one member per name.
// Empty input gives none.
Value MakeObject(std::vector<PendingMember>&& members);

// Sorts members by name (a text Value) and keeps one of each name: of a
// string key and another key with the same name, the string key's. Member
// is anything with `name` and `fromString`, as PendingMember.
template <class Member>
void SortUniqueByName(std::vector<Member>& members) {
  // Equal names sort with the string key last, so the last of a run wins.
  std::sort(members.begin(), members.end(), [](const Member& x, const Member& y) {
    int order = x.name.text().compare(y.name.text());
    return order != 0 ? order < 0 : x.fromString < y.fromString;
  });
  size_t unique = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i].name.text() == members[i + 1].name.text()) continue;
    if (unique != i) members[unique] = std::move(members[i]);
    ++unique;
  }
  members.resize(unique);
}

// A readable one-line form for test failures: {a=1,b=[true,"x"]}.
std::string DebugString(const Value& value);

}  // namespace bv::savedvars
