// The members of a table constructor read straight into JSON text, and the
// finishing of a closed table into its JSON, for the one-pass reader
// (json_reader.h).
//
// Every value of a table is written into one text buffer as it is read; an
// entry records where its value lies there, and its key. While the keys come
// in the final order (positional items only, or keys whose member names
// ascend), the buffer already holds the table's JSON laid out with commas and
// names, and finishing it only closes the bracket. Otherwise the table's
// members are sorted, merged and copied out of the buffer into their final
// order. The rules are those of ToPlain: later stores win, nil removes, keys
// 1..n make a list, an object's members are in byte order of their names, and
// of a string key and another key with the same name the string's wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_writer.h"

namespace bv::savedvars {

enum class KeyKind : uint8_t { kNumber, kString, kBoolean };

inline constexpr uint32_t kNotStored = UINT32_MAX;

// A parsed value: where its JSON lies in the text, or nil, or (for a value
// that would not convert) the conversion failure.
struct Slot {
  size_t from = 0;  // its JSON text: [from, to)
  size_t to = 0;
  uint32_t failure = 0;  // 0, or 1 + index into the failure list
  bool nil = false;
  bool nonFinite = false;  // holds a number JSON cannot write (NaN, infinities)
};

// One store into a table under construction.
struct Entry : Slot {
  double number = 0;            // number keys; boolean keys: 0 or 1
  size_t nameFrom = 0;          // the member name, in the names buffer
  uint32_t nameSize = 0;        // 0: not named yet (see IsSmallWhole)
  uint32_t order = kNotStored;  // when the interpreter stores it, relative to the others
  KeyKind kind = KeyKind::kNumber;
  // The member name needs no escape in JSON (DataLexer::plain): always so for
  // the names of numbers and booleans.
  bool namePlain = true;
};

// Appends text as a JSON string; plain: its bytes need no escape
// (DataLexer::plain), and it is quoted as it is.
inline void AppendJsonText(std::string& out, std::string_view text, bool plain) {
  if (!plain) return AppendJsonString(out, text);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

// Whether a number is whole, from 0 to below 2^53: a key whose name is its
// digits. Such keys are named as they are read; other number keys (whose
// names may be hundreds of digits) only once they are kept and charged.
bool IsSmallWhole(double n);

// Appends the member name of a number key: the shortest text that reads back
// to the same double, in positional notation, as NumberKeyText.
void AppendNumberKeyName(std::string& names, double key);

// What finishing a table needs besides its entries.
struct TableShape {
  size_t start = 0;       // where the table's text begins in the text buffer
  size_t positional = 0;  // positional items
  bool keyed = false;     // any keyed field
  // The text already holds the table's JSON but its closing bracket: no
  // failures, no nil, and positional items only or keyed fields only, whose
  // names ascend.
  bool inPlace = false;
  // Keyed fields only, every key a whole number from 1 up; maxKey the
  // largest. With no key repeated, such keys make a list when the largest is
  // the number of entries.
  bool wholeKeys = true;
  double maxKey = 0;
};

// Charges the budget for bytes of output; false once it is spent.
class Charger {
 public:
  virtual bool Charge(size_t bytes) = 0;

 protected:
  ~Charger() = default;
};

// Finishes a closed table: replaces the text from shape.start on by the
// table's JSON ("null" when it has no members) and sets *slot to it, or sets
// slot->failure (wrapping the first member's failure with its name) when a
// member would not convert. Entries are reordered. False when the names of
// number keys spend the budget.
class TableFinisher {
 public:
  bool Finish(std::vector<Entry>& entries, size_t first, const TableShape& shape,
              std::string& names, std::string& text, std::vector<Error>& failures, Charger& charger,
              Slot* slot);

 private:
  struct Ranked {
    uint64_t key;
    uint32_t order;
    uint32_t entry;
  };
  struct Named {
    Named(std::string_view name, uint32_t entry, bool fromString);
    // As name.compare(other.name), mostly from the heads alone.
    int compare(const Named& other) const {
      if (head != other.head) return head < other.head ? -1 : 1;
      if (next != other.next) return next < other.next ? -1 : 1;
      return name.compare(other.name);
    }
    std::string_view name;
    // The name's first sixteen bytes as two numbers in their order (zeros
    // after a shorter name): most names differ there, so most comparisons
    // in a sort need no look at the names themselves.
    uint64_t head;
    uint64_t next;
    uint32_t entry;
    bool fromString;
  };

  bool finishIntegerKeys(std::vector<Entry>& entries, size_t first, size_t count, Charger& charger);
  bool finishGeneral(std::vector<Entry>& entries, size_t first, Charger& charger);
  bool finishStringKeys(std::vector<Entry>& entries, size_t first);

  // Write the kept members (kept_, in their final order) as a list or an
  // object in place of the table's text, or record the failure of the first
  // that would not convert.
  void writeList(const std::vector<Entry>& entries);
  void writeObject(const std::vector<Entry>& entries);
  void writeNull();
  // Names the kept number entries without a name yet (positional items, and
  // keys named only when kept), or one entry.
  void nameItems(std::vector<Entry>& entries);
  void nameEntry(Entry& e);
  void memberFailed(uint32_t failure, std::string_view key);
  bool reorderInPlace(const std::vector<Entry>& entries, size_t size, bool object);
  bool reorderInParts(const std::vector<Entry>& entries, size_t size, bool object);
  void rotate(size_t at, size_t left, size_t right);
  size_t collectBlocks(const std::vector<Entry>& entries);
  void packBlocks();
  size_t rotationCost();
  void beginScratch(size_t size);  // room for the table's text of this many bytes
  void replace();                  // the table's text becomes scratch_

  std::string* names_ = nullptr;
  std::string* text_ = nullptr;
  std::vector<Error>* failures_ = nullptr;
  Slot* slot_ = nullptr;
  size_t start_ = 0;
  std::vector<Ranked> ranked_;
  std::vector<uint64_t> packed_;  // key << 32 | place in the table
  std::vector<uint64_t> spare_;   // the packed keys' sort's second array
  std::vector<uint32_t> kept_;    // entries in the final order
  std::vector<uint32_t> byKey_;
  std::vector<Named> named_;
  struct Block {
    size_t at;
    size_t size;
    uint32_t rank;  // its place in the table
  };
  std::vector<Block> blocks_;
  std::vector<uint32_t> ranks_;  // blocks_' ranks and sizes, for counting the cost
  std::vector<size_t> sizes_;
  std::vector<size_t> places_;  // where each member's value lies, by its place in the table
  std::string scratch_;
  std::string nameJson_;  // the members' names as JSON, one after another
  std::vector<size_t> nameEnds_;
};

}  // namespace bv::savedvars
