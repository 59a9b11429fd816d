/*
 * Builds, compares, frees and prints tagged values. Scalars and short texts sit inside the Value
 * itself, while longer texts, lists and objects own one heap array whose length is kept beside the
 * tag. The factories for lists and objects return blank elements for the caller to fill, which
 * MakeObject does after sorting its members by name.
 */
#include "savedvars/value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/json_writer.h"

namespace bv::savedvars {

// Deleting an item or member array runs the destructors of its elements, so a whole subtree goes
// with its root. Scalars and inline texts own nothing and only have their tag cleared.
void Value::release() noexcept {
  switch (rep_.heap.tag) {
    case Tag::kHeapText:
      delete[] rep_.heap.u.text;
      break;
    case Tag::kList:
      delete[] rep_.heap.u.items;
      break;
    case Tag::kObject:
      delete[] rep_.heap.u.members;
      break;
    default:
      break;
  }
  clear();
}

Value Value::Boolean(bool b) {
  Value v;
  v.rep_.heap.tag = Tag::kBoolean;
  v.rep_.heap.u.boolean = b;
  return v;
}

Value Value::Number(double n) {
  Value v;
  v.rep_.heap.tag = Tag::kNumber;
  v.rep_.heap.u.number = n;
  return v;
}

Value Value::Text(std::string_view bytes) {
  Value v;
  // Texts of up to kInline bytes need no allocation.
  if (bytes.size() <= kInline) {
    v.rep_.small.tag = Tag::kInlineText;
    v.rep_.small.size = static_cast<uint8_t>(bytes.size());
    if (!bytes.empty()) std::memcpy(v.rep_.small.bytes, bytes.data(), bytes.size());
    return v;
  }
  // No terminating NUL is stored: the length alone marks the end, so the text may contain NUL
  // bytes.
  char* text = new char[bytes.size()];
  std::memcpy(text, bytes.data(), bytes.size());
  v.rep_.heap.tag = Tag::kHeapText;
  // The length is narrowed to 32 bits, so callers must bound it first, as toPlain does with
  // kMaxSize.
  v.rep_.heap.size = static_cast<uint32_t>(bytes.size());
  v.rep_.heap.u.text = text;
  return v;
}

Value Value::List(size_t n) {
  Value v;
  // Allocated before the tag is set: if new throws, v is still a none and its destructor has no
  // array to delete.
  v.rep_.heap.u.items = new Value[n];
  v.rep_.heap.tag = Tag::kList;
  v.rep_.heap.size = static_cast<uint32_t>(n);
  return v;
}

Value Value::Object(size_t n) {
  Value v;
  v.rep_.heap.u.members = new Member[n];
  v.rep_.heap.tag = Tag::kObject;
  v.rep_.heap.size = static_cast<uint32_t>(n);
  return v;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::kNone:
      return true;
    case Kind::kBoolean:
      return a.boolean() == b.boolean();
    case Kind::kNumber:
      // Compares bit patterns, not numeric values: 0.0 and -0.0 differ, while a NaN equals another
      // with the same bits.
      return std::bit_cast<uint64_t>(a.number()) == std::bit_cast<uint64_t>(b.number());
    case Kind::kText:
      return a.text() == b.text();
    case Kind::kList:
      // Lists of different lengths are unequal, and the order of items counts.
      return std::ranges::equal(a.items(), b.items(),
                                [](const Value& x, const Value& y) { return x == y; });
    case Kind::kObject:
      return std::ranges::equal(a.members(), b.members(), [](const Member& x, const Member& y) {
        return x.name == y.name && x.value == y.value;
      });
  }
  return false;
}

Value MakeObject(std::vector<PendingMember>&& members) {
  // No members gives a none, the same result as an empty Lua table.
  if (members.empty()) return Value();
  // Must come before the object is sized, since members that share a name may leave a shorter
  // vector.
  SortUniqueByName(members);
  Value object = Value::Object(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    // Moving hands each subtree over to the object instead of duplicating it.
    object.members()[i] = {std::move(members[i].name), std::move(members[i].value)};
  }
  return object;
}

namespace {

// Members print as name=value and texts are not escaped, so the result is for reading, not
// parsing: an object with a list and a text gives {a=[1,true],b="x"}.
void appendDebug(const Value& value, std::string& out) {
  switch (value.kind()) {
    case Kind::kNone:
      out += "null";
      return;
    case Kind::kBoolean:
      out += value.boolean() ? "true" : "false";
      return;
    case Kind::kNumber:
      // The upload's form: the shortest digits that read back to the same
      // number, not the binary expansion.
      if (!AppendJsonNumber(out, value.number())) {
        // Numbers that JSON cannot express are spelled out here, so printing goes on where ToJson
        // would fail.
        out += std::isnan(value.number()) ? "NaN" : value.number() > 0 ? "+Inf" : "-Inf";
      }
      return;
    case Kind::kText:
      out += '"';
      out += value.text();
      out += '"';
      return;
    case Kind::kList: {
      out += '[';
      for (size_t i = 0; i < value.items().size(); ++i) {
        if (i > 0) out += ',';
        appendDebug(value.items()[i], out);
      }
      out += ']';
      return;
    }
    case Kind::kObject: {
      out += '{';
      for (size_t i = 0; i < value.members().size(); ++i) {
        if (i > 0) out += ',';
        out += value.members()[i].name.text();
        out += '=';
        appendDebug(value.members()[i].value, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string DebugString(const Value& value) {
  std::string out;
  appendDebug(value, out);
  return out;
}

}  // namespace bv::savedvars
