#include "savedvars/json_members.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

#include "base/json_writer.h"
#include "base/short_text.h"
#include "base/str_cat.h"
#include "platform/large_memory.h"
#include "savedvars/key_text.h"

namespace bv::savedvars {
namespace {

// Whole numbers below this are their own shortest text: their digits.
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

// Scratch memory kept from table to table; more is given back after use.
constexpr size_t kKeptScratch = size_t{1} << 20;
// Tables whose text is at least this large and that have at most this many
// members are put in order within the text (TableFinisher::reorderInPlace),
// when the bytes that moves come to at most kMostRotated times the table's
// size (a bound on the time it may take); others are copied through a
// buffer.
constexpr size_t kInPlaceFrom = size_t{1} << 16;
constexpr size_t kInPlaceMembers = 1024;
constexpr size_t kMostRotated = 64;
// Larger tables of more members are put in order within the text a part at a
// time (TableFinisher::reorderInParts), each part at most about this share of
// the values' bytes (and at least kKeptScratch), so that the copy of a part
// is all they take besides the text.
constexpr size_t kParts = 8;

// A key whose order is the byte order of the number's digits: the number
// scaled to 16 digits, then the count of its digits ("1" < "10" < "9").
uint64_t textOrderKey(uint64_t n) {
  static constexpr uint64_t kPowers[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000};
  uint64_t digits = 1;
  while (digits < 16 && n >= kPowers[digits]) ++digits;
  return (n * kPowers[16 - digits]) << 5 | digits;
}

// As textOrderKey for numbers below kPackedBelow, in 32 bits: scaled to 7
// digits, then the count of digits.
constexpr double kPackedBelow = 1e7;
uint64_t shortTextOrderKey(uint32_t n) {
  static constexpr uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  uint32_t digits = 1;
  while (digits < 7 && n >= kPowers[digits]) ++digits;
  return uint64_t{n * kPowers[7 - digits]} << 3 | digits;
}

// Sorts packed words (shortTextOrderKey << 32 | place) of a table's keys, in
// the order of their places, into the order of their keys, equal keys in the
// order of their places: a stable sort by the key's 27 bits, three passes of
// nine bits each. A large table's keys come in no order, where comparisons
// mispredict half their branches; smaller tables go to std::sort.
void sortPacked(std::vector<uint64_t>& words, std::vector<uint64_t>& spare) {
  constexpr size_t kRadixFrom = 256;
  if (words.size() < kRadixFrom) return std::sort(words.begin(), words.end());
  constexpr int kDigitBits = 9;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  spare.resize(words.size());
  for (int shift = 32; shift < 32 + 3 * kDigitBits; shift += kDigitBits) {
    size_t starts[kDigits] = {};
    for (uint64_t w : words) ++starts[(w >> shift) & (kDigits - 1)];
    size_t at = 0;
    for (size_t& start : starts) at += std::exchange(start, at);
    for (uint64_t w : words) spare[starts[(w >> shift) & (kDigits - 1)]++] = w;
    words.swap(spare);
  }
}

// Orders entries by key, then by when they are stored.
bool entryBefore(const Entry& a, const Entry& b, const std::string& names) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.kind == KeyKind::kString) {
    int order = std::string_view(names)
                    .substr(a.nameFrom, a.nameSize)
                    .compare(std::string_view(names).substr(b.nameFrom, b.nameSize));
    if (order != 0) return order < 0;
  } else if (a.number != b.number) {
    return a.number < b.number;
  }
  return a.order < b.order;
}

bool sameKey(const Entry& a, const Entry& b, const std::string& names) {
  if (a.kind != b.kind) return false;
  if (a.kind == KeyKind::kString) {
    return std::string_view(names).substr(a.nameFrom, a.nameSize) ==
           std::string_view(names).substr(b.nameFrom, b.nameSize);
  }
  return a.number == b.number;
}

std::string_view nameOf(const Entry& e, const std::string& names) {
  return std::string_view(names).substr(e.nameFrom, e.nameSize);
}

}  // namespace

TableFinisher::Named::Named(std::string_view name, uint32_t entry, bool fromString)
    : name(name), head(0), next(0), entry(entry), fromString(fromString) {
  char bytes[2 * sizeof(uint64_t)] = {};
  std::memcpy(bytes, name.data(), std::min(name.size(), sizeof bytes));
  std::memcpy(&head, bytes, sizeof head);
  std::memcpy(&next, bytes + sizeof head, sizeof next);
  if constexpr (std::endian::native == std::endian::little) {
    head = std::byteswap(head);
    next = std::byteswap(next);
  }
}

// Without floor, which is a library call where the processor's rounding
// instruction is not assumed: below 2^53 the cast back is exact for whole
// numbers only.
bool IsSmallWhole(double n) {
  return n >= 0 && n < kExactIntegers && static_cast<double>(static_cast<int64_t>(n)) == n;
}

void AppendNumberKeyName(std::string& names, double key) {
  if (IsSmallWhole(key)) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(key)).ptr;
    names.append(digits, end);
    return;
  }
  names += NumberKeyText(key);
}

bool TableFinisher::Finish(std::vector<Entry>& entries, size_t first, const TableShape& shape,
                           std::string& names, std::string& text, std::vector<Error>& failures,
                           Charger& charger, Slot* slot) {
  names_ = &names;
  text_ = &text;
  failures_ = &failures;
  slot_ = slot;
  start_ = shape.start;
  *slot = Slot();
  const size_t count = entries.size() - first;
  const bool list = shape.keyed && shape.wholeKeys && shape.maxKey == static_cast<double>(count);
  if (count > 0 && shape.inPlace && !list) {
    // The text is the table's JSON already: its members stored once each, in
    // their final order.
    for (size_t i = first; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (shape.keyed && e.kind == KeyKind::kNumber && !charger.Charge(e.nameSize)) return false;
      slot->nonFinite |= e.nonFinite;
    }
    text.push_back(shape.keyed ? '}' : ']');
    slot->from = shape.start;
    slot->to = text.size();
    return true;
  }

  kept_.clear();
  bool wholeNumbers = true;
  for (size_t i = first; i < entries.size() && wholeNumbers; ++i) {
    wholeNumbers = entries[i].kind == KeyKind::kNumber && IsSmallWhole(entries[i].number);
  }
  if (count > 0 && !shape.keyed) {
    // Positional items only (one of them nil, or one that would not
    // convert), in order.
    bool anyNil = false;
    for (size_t i = first; i < entries.size(); ++i) anyNil |= entries[i].nil;
    if (!anyNil) {
      for (size_t i = first; i < entries.size(); ++i) kept_.push_back(static_cast<uint32_t>(i));
      writeList(entries);
      return true;
    }
  }
  return wholeNumbers ? finishIntegerKeys(entries, first, count, charger)
                      : finishGeneral(entries, first, charger);
}

// Keys that are all whole numbers below 2^53: one sort by the digits' byte
// order finds the last store of each key, and gives the object's order.
bool TableFinisher::finishIntegerKeys(std::vector<Entry>& entries, size_t first, size_t count,
                                      Charger& charger) {
  ranked_.clear();
  if (count > ranked_.capacity()) {
    std::vector<Ranked>().swap(ranked_);
    ranked_.reserve(count);
    AdviseLargeBuffer(ranked_.data(), count * sizeof(Ranked));
  }
  // The usual table: ids below ten million, stored in the order they are
  // listed. Its keys and places pack into one word each, which sorts fastest.
  bool packable = true;
  for (size_t i = first; i < entries.size() && packable; ++i) {
    packable = entries[i].number < kPackedBelow &&
               (i == first || entries[i].order >= entries[i - 1].order);
  }
  if (packable) {
    packed_.clear();
    for (size_t i = first; i < entries.size(); ++i) {
      packed_.push_back(shortTextOrderKey(static_cast<uint32_t>(entries[i].number)) << 32 |
                        static_cast<uint64_t>(i - first));
    }
    sortPacked(packed_, spare_);
    for (uint64_t p : packed_) {
      const uint32_t i = static_cast<uint32_t>(first + (p & UINT32_MAX));
      ranked_.push_back({p >> 32, entries[i].order, i});
    }
  } else {
    for (size_t i = first; i < entries.size(); ++i) {
      ranked_.push_back({textOrderKey(static_cast<uint64_t>(entries[i].number)), entries[i].order,
                         static_cast<uint32_t>(i)});
    }
    std::sort(ranked_.begin(), ranked_.end(), [](const Ranked& a, const Ranked& b) {
      return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
  }
  bool list = true;
  for (size_t j = 0; j < ranked_.size(); ++j) {
    if (j + 1 < ranked_.size() && ranked_[j].key == ranked_[j + 1].key) continue;
    const Entry& e = entries[ranked_[j].entry];
    if (e.nil) continue;
    kept_.push_back(ranked_[j].entry);
    list = list && e.number >= 1;
  }
  if (kept_.empty()) {
    writeNull();
    return true;
  }
  // Distinct whole keys from 1 to the count of them are 1..n.
  for (uint32_t i : kept_) list = list && entries[i].number <= static_cast<double>(kept_.size());
  if (list) {
    byKey_.assign(kept_.size(), 0);
    for (uint32_t i : kept_) byKey_[static_cast<size_t>(entries[i].number) - 1] = i;
    kept_.swap(byKey_);
    writeList(entries);
    return true;
  }
  nameItems(entries);
  for (uint32_t i : kept_) {
    if (!charger.Charge(entries[i].nameSize)) return false;
  }
  writeObject(entries);
  return true;
}

bool TableFinisher::finishGeneral(std::vector<Entry>& entries, size_t first, Charger& charger) {
  const std::string& names = *names_;
  bool stringKeys = true;
  for (size_t i = first; i < entries.size() && stringKeys; ++i) {
    stringKeys = entries[i].kind == KeyKind::kString;
  }
  if (stringKeys) return finishStringKeys(entries, first);
  for (size_t i = first; i < entries.size(); ++i) kept_.push_back(static_cast<uint32_t>(i));
  std::sort(kept_.begin(), kept_.end(),
            [&](uint32_t a, uint32_t b) { return entryBefore(entries[a], entries[b], names); });
  // Later stores win; nil removes.
  size_t n = 0;
  for (size_t j = 0; j < kept_.size(); ++j) {
    if (j + 1 < kept_.size() && sameKey(entries[kept_[j]], entries[kept_[j + 1]], names)) continue;
    if (entries[kept_[j]].nil) continue;
    kept_[n++] = kept_[j];
  }
  kept_.resize(n);
  if (kept_.empty()) {
    writeNull();
    return true;
  }
  bool countsFromOne = true;
  for (size_t j = 0; j < kept_.size() && countsFromOne; ++j) {
    const Entry& e = entries[kept_[j]];
    countsFromOne = e.kind == KeyKind::kNumber && e.number == static_cast<double>(j + 1);
  }
  if (countsFromOne) {
    writeList(entries);
    return true;
  }
  // Only string keys: they are in name order already.
  if (entries[kept_.front()].kind == KeyKind::kString &&
      entries[kept_.back()].kind == KeyKind::kString) {
    writeObject(entries);
    return true;
  }
  // Member names in name order; of two keys with one name, the string's wins.
  // Number keys are named one at a time, each charged as it is named.
  for (uint32_t i : kept_) {
    Entry& e = entries[i];
    if (e.kind != KeyKind::kNumber) continue;
    if (e.nameSize == 0) nameEntry(e);
    if (!charger.Charge(e.nameSize)) return false;
  }
  named_.clear();
  bool sorted = true;
  for (uint32_t i : kept_) {
    const Entry& e = entries[i];
    named_.emplace_back(nameOf(e, names), i, e.kind == KeyKind::kString);
    if (named_.size() > 1 && named_[named_.size() - 2].name >= named_.back().name) sorted = false;
  }
  if (!sorted) {
    std::sort(named_.begin(), named_.end(), [](const Named& x, const Named& y) {
      int order = x.compare(y);
      return order != 0 ? order < 0 : x.fromString < y.fromString;
    });
    size_t unique = 0;
    for (size_t j = 0; j < named_.size(); ++j) {
      if (j + 1 < named_.size() && named_[j].name == named_[j + 1].name) continue;
      named_[unique++] = named_[j];
    }
    named_.erase(named_.begin() + static_cast<std::ptrdiff_t>(unique), named_.end());
  }
  kept_.clear();
  for (const Named& m : named_) kept_.push_back(m.entry);
  writeObject(entries);
  return true;
}

// Keys that are all strings (the usual table, in the order of the writer's
// hash): stored one after another, so that of two stores of a name the later
// one comes later. One sort of the names gives the object's order.
bool TableFinisher::finishStringKeys(std::vector<Entry>& entries, size_t first) {
  named_.clear();
  for (size_t i = first; i < entries.size(); ++i) {
    named_.emplace_back(nameOf(entries[i], *names_), static_cast<uint32_t>(i), true);
  }
  std::sort(named_.begin(), named_.end(), [](const Named& x, const Named& y) {
    int order = x.compare(y);
    return order != 0 ? order < 0 : x.entry < y.entry;
  });
  for (size_t j = 0; j < named_.size(); ++j) {
    if (j + 1 < named_.size() && named_[j].name == named_[j + 1].name) continue;
    if (!entries[named_[j].entry].nil) kept_.push_back(named_[j].entry);
  }
  if (kept_.empty()) {
    writeNull();
    return true;
  }
  writeObject(entries);
  return true;
}

void TableFinisher::nameEntry(Entry& e) {
  e.nameFrom = names_->size();
  AppendNumberKeyName(*names_, e.number);
  e.nameSize = static_cast<uint32_t>(names_->size() - e.nameFrom);
}

void TableFinisher::nameItems(std::vector<Entry>& entries) {
  for (uint32_t i : kept_) {
    Entry& e = entries[i];
    if (e.kind == KeyKind::kNumber && e.nameSize == 0) nameEntry(e);
  }
}

void TableFinisher::writeNull() {
  text_->resize(start_);
  text_->append("null");
  slot_->from = start_;
  slot_->to = text_->size();
}

void TableFinisher::memberFailed(uint32_t failure, std::string_view key) {
  text_->resize(start_);
  failures_->push_back(Wrap((*failures_)[failure - 1], StrCat({"[", key, "]"})));
  slot_->failure = static_cast<uint32_t>(failures_->size());
  slot_->from = slot_->to = start_;
}

void TableFinisher::beginScratch(size_t size) {
  scratch_.clear();
  if (size > scratch_.capacity()) {
    std::string().swap(scratch_);
    scratch_.reserve(size);
    AdviseLargeBuffer(scratch_.data(), scratch_.capacity());
    PrefaultBuffer(scratch_.data(), size);  // all of it is written next
  }
}

void TableFinisher::replace() {
  text_->resize(start_);
  text_->append(scratch_);
  slot_->from = start_;
  slot_->to = text_->size();
  // A large table's copy is given back at once: the text holds it now.
  if (scratch_.capacity() > kKeptScratch) std::string().swap(scratch_);
}

// The bytes that putting blocks_ (in the text's order) into their order by
// rotations would move, counted without moving them.
size_t TableFinisher::rotationCost() {
  ranks_.clear();
  sizes_.clear();
  for (const Block& b : blocks_) {
    ranks_.push_back(b.rank);
    sizes_.push_back(b.size);
  }
  size_t cost = 0;
  for (size_t k = 0; k < ranks_.size(); ++k) {
    size_t j = k;
    size_t left = 0;
    while (ranks_[j] != k) left += sizes_[j++];
    if (j == k) continue;
    cost += left + 2 * std::min(left, sizes_[j]);
    std::rotate(ranks_.begin() + static_cast<std::ptrdiff_t>(k),
                ranks_.begin() + static_cast<std::ptrdiff_t>(j),
                ranks_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    std::rotate(sizes_.begin() + static_cast<std::ptrdiff_t>(k),
                sizes_.begin() + static_cast<std::ptrdiff_t>(j),
                sizes_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
  }
  return cost;
}

// Rotates the bytes [at, at + left + right) so that the last right bytes come
// first, through a copy of the smaller part.
void TableFinisher::rotate(size_t at, size_t left, size_t right) {
  char* p = text_->data() + at;
  if (right <= left) {
    scratch_.assign(p + left, right);
    std::memmove(p + right, p, left);
    std::memcpy(p, scratch_.data(), right);
  } else {
    scratch_.assign(p, left);
    std::memmove(p, p + left, right);
    std::memcpy(p + right, scratch_.data(), left);
  }
}

// The kept members' values as blocks (their rank: the place in kept_), in
// the order they lie in the text; the bytes of all the values.
size_t TableFinisher::collectBlocks(const std::vector<Entry>& entries) {
  blocks_.clear();
  size_t values = 0;
  for (size_t j = 0; j < kept_.size(); ++j) {
    const Entry& e = entries[kept_[j]];
    blocks_.push_back({e.from, e.to - e.from, static_cast<uint32_t>(j)});
    values += e.to - e.from;
    slot_->nonFinite |= e.nonFinite;
  }
  std::sort(blocks_.begin(), blocks_.end(),
            [](const Block& a, const Block& b) { return a.at < b.at; });
  return values;
}

// Moves the blocks together from the table's start, in the order they lie.
void TableFinisher::packBlocks() {
  char* text = text_->data();
  size_t cursor = start_;
  for (Block& b : blocks_) {
    std::memmove(text + cursor, text + b.at, b.size);
    b.at = cursor;
    cursor += b.size;
  }
}

// A large table of not too many members is put in order within the text, so that it
// is never held twice: the kept values are moved together, rotated into
// their final order, then spread out from the last with the names and
// punctuation between them.
bool TableFinisher::reorderInPlace(const std::vector<Entry>& entries, size_t size, bool object) {
  if (text_->size() - start_ < kInPlaceFrom || kept_.size() > kInPlaceMembers) return false;
  collectBlocks(entries);
  if (rotationCost() > kMostRotated * size) return false;
  packBlocks();
  char* text = text_->data();
  for (size_t k = 0; k < blocks_.size(); ++k) {
    size_t j = k;
    while (blocks_[j].rank != k) ++j;
    if (j == k) continue;
    const size_t left = blocks_[j].at - blocks_[k].at;
    const size_t right = blocks_[j].size;
    rotate(blocks_[k].at, left, right);
    const size_t front = blocks_[k].at;
    for (size_t i = k; i < j; ++i) blocks_[i].at += right;
    blocks_[j].at = front;
    std::rotate(blocks_.begin() + static_cast<std::ptrdiff_t>(k),
                blocks_.begin() + static_cast<std::ptrdiff_t>(j),
                blocks_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
  }
  if (scratch_.capacity() > kKeptScratch) std::string().swap(scratch_);
  text_->resize(start_ + size);
  text = text_->data();
  size_t end = start_ + size;
  text[--end] = object ? '}' : ']';
  for (size_t k = blocks_.size(); k-- > 0;) {
    end -= blocks_[k].size;
    std::memmove(text + end, text + blocks_[k].at, blocks_[k].size);
    if (object) {
      text[--end] = ':';
      const size_t from = k == 0 ? 0 : nameEnds_[k - 1];
      end -= nameEnds_[k] - from;
      std::memcpy(text + end, nameJson_.data() + from, nameEnds_[k] - from);
    }
    text[--end] = k > 0 ? ',' : object ? '{' : '[';
  }
  slot_->from = start_;
  slot_->to = start_ + size;
  return true;
}

// A table larger than the scratch kept is put in order within the text a
// part at a time, so that it is never held twice: its values are packed at
// the back of the table's final text; then the next members in order (a part
// of them) are copied out, the others packed to the back again, and the part
// is written at the front with its names and punctuation. What is written
// never reaches what is left: the members still to come take at least their
// values' bytes in the final text.
bool TableFinisher::reorderInParts(const std::vector<Entry>& entries, size_t size, bool object) {
  if (text_->size() - start_ <= kKeptScratch) return false;
  const size_t count = kept_.size();
  const size_t values = collectBlocks(entries);
  packBlocks();
  const size_t end = start_ + size;
  text_->resize(end);
  char* text = text_->data();
  std::memmove(text + end - values, text + start_, values);
  places_.assign(count, 0);
  for (Block& b : blocks_) {
    b.at += end - values - start_;
    places_[b.rank] = b.at;
  }

  const size_t most = std::max(kKeptScratch, values / kParts);
  auto valueSize = [&](size_t rank) { return entries[kept_[rank]].to - entries[kept_[rank]].from; };
  size_t write = start_;
  for (size_t next = 0; next < count;) {
    size_t last = next;
    size_t bytes = 0;
    while (last < count && (last == next || bytes + valueSize(last) <= most)) {
      bytes += valueSize(last++);
    }
    beginScratch(bytes);
    for (size_t r = next; r < last; ++r) scratch_.append(text + places_[r], valueSize(r));
    // The others, packed to the back again in the text's order.
    size_t back = end;
    size_t left = blocks_.size();
    for (size_t k = blocks_.size(); k-- > 0;) {
      Block b = blocks_[k];
      if (b.rank >= next && b.rank < last) continue;
      back -= b.size;
      std::memmove(text + back, text + b.at, b.size);
      b.at = back;
      places_[b.rank] = back;
      blocks_[--left] = b;
    }
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(left));
    size_t from = 0;
    for (size_t r = next; r < last; ++r) {
      text[write++] = r > 0 ? ',' : object ? '{' : '[';
      if (object) {
        const size_t nameFrom = r == 0 ? 0 : nameEnds_[r - 1];
        std::memcpy(text + write, nameJson_.data() + nameFrom, nameEnds_[r] - nameFrom);
        write += nameEnds_[r] - nameFrom;
        text[write++] = ':';
      }
      std::memcpy(text + write, scratch_.data() + from, valueSize(r));
      write += valueSize(r);
      from += valueSize(r);
    }
    next = last;
  }
  text[write] = object ? '}' : ']';
  if (scratch_.capacity() > kKeptScratch) std::string().swap(scratch_);
  slot_->from = start_;
  slot_->to = end;
  return true;
}

void TableFinisher::writeList(const std::vector<Entry>& entries) {
  for (size_t j = 0; j < kept_.size(); ++j) {
    if (uint32_t failure = entries[kept_[j]].failure) {
      return memberFailed(failure, std::to_string(j + 1));
    }
  }
  size_t size = 1 + kept_.size();  // brackets and commas
  for (uint32_t i : kept_) size += entries[i].to - entries[i].from;
  nameJson_.clear();
  nameEnds_.assign(kept_.size(), 0);
  if (reorderInPlace(entries, size, false) || reorderInParts(entries, size, false)) return;
  beginScratch(size);
  scratch_.push_back('[');
  for (size_t j = 0; j < kept_.size(); ++j) {
    const Entry& e = entries[kept_[j]];
    if (j > 0) scratch_.push_back(',');
    scratch_.append(*text_, e.from, e.to - e.from);
    slot_->nonFinite |= e.nonFinite;
  }
  scratch_.push_back(']');
  replace();
}

void TableFinisher::writeObject(const std::vector<Entry>& entries) {
  for (uint32_t i : kept_) {
    if (uint32_t failure = entries[i].failure) {
      return memberFailed(failure, ShortText(nameOf(entries[i], *names_)));
    }
  }
  if (text_->size() - start_ >= kInPlaceFrom) {
    // The names' JSON first, so that the table's text is sized exactly.
    nameJson_.clear();
    nameEnds_.clear();
    size_t size = 1 + 2 * kept_.size();  // braces, colons and commas
    for (uint32_t i : kept_) {
      AppendJsonText(nameJson_, nameOf(entries[i], *names_), entries[i].namePlain);
      nameEnds_.push_back(nameJson_.size());
      size += entries[i].to - entries[i].from;
    }
    size += nameJson_.size();
    if (reorderInPlace(entries, size, true) || reorderInParts(entries, size, true)) return;
  }
  // A small table (most are) is copied out with its names as they are
  // written.
  scratch_.clear();
  scratch_.push_back('{');
  for (size_t j = 0; j < kept_.size(); ++j) {
    const Entry& e = entries[kept_[j]];
    if (j > 0) scratch_.push_back(',');
    AppendJsonText(scratch_, nameOf(e, *names_), e.namePlain);
    scratch_.push_back(':');
    scratch_.append(*text_, e.from, e.to - e.from);
    slot_->nonFinite |= e.nonFinite;
  }
  scratch_.push_back('}');
  replace();
}

}  // namespace bv::savedvars
