#include "savedvars/data_reader.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/short_text.h"
#include "base/str_cat.h"
#include "savedvars/data_lexer.h"
#include "savedvars/key_text.h"
#include "savedvars/nesting.h"

namespace bv::savedvars {
namespace {

// The interpreter stores positional items of a constructor this many at a
// time (LFIELDS_PER_FLUSH); a keyed field after the 50th item comes after
// them, a keyed field before it is overwritten by them.
constexpr size_t kItemsPerFlush = 50;
// Tokens between two looks at the clock.
constexpr uint32_t kTokensPerClockCheck = 1 << 14;
// Constructors nested deeper than this are left to the interpreter.
constexpr int kParseNestingCeiling = kNestingCeiling + 1;
constexpr uint32_t kNotStored = UINT32_MAX;

enum class KeyKind : uint8_t { kNumber, kString, kBoolean };

// A parsed value: nil, a value, or (for a value that would not convert) the
// conversion failure.
struct Node {
  Value value;
  uint32_t failure = 0;  // 0, or 1 + index into Parser::failures_
  bool nil = false;
};

// One store into a table under construction: its key, and its value parsed
// in place.
struct Entry : Node {
  Value key;                    // string keys: the bytes
  double number = 0;            // number keys; boolean keys: 0 or 1
  uint32_t order = kNotStored;  // when the interpreter stores it, relative to the others
  KeyKind kind = KeyKind::kNumber;
};

// Orders entries by key, then by when they are stored.
bool entryBefore(const Entry& a, const Entry& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  switch (a.kind) {
    case KeyKind::kString: {
      int order = a.key.text().compare(b.key.text());
      if (order != 0) return order < 0;
      break;
    }
    default:
      if (a.number != b.number) return a.number < b.number;
      break;
  }
  return a.order < b.order;
}

bool sameKey(const Entry& a, const Entry& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == KeyKind::kString) return a.key.text() == b.key.text();
  return a.number == b.number;
}

// A member of an object under construction: its name, and the entry that
// holds its value.
struct Named {
  Value name;
  uint32_t entry;
  bool fromString;
};

// Of entries sorted by key, keeps the last store of each key; nil removes.
void keepFinalStores(std::vector<Entry>& entries) {
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && sameKey(entries[i], entries[i + 1])) continue;
    if (entries[i].nil) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

// Whether the keys are exactly 1..n (numbers sort first, in ascending order).
bool keysCountFromOne(const std::vector<Entry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != KeyKind::kNumber || entries[i].number != static_cast<double>(i + 1)) {
      return false;
    }
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view source, int depthLimit, const std::optional<Deadline>& deadline,
         OutputBudget* budget)
      : lexer_(source),
        limit_(EffectiveDepthLimit(depthLimit)),
        deadline_(deadline),
        budget_(budget) {}

  DirectReading Run(std::string_view name, const std::vector<std::string>& globals);

 private:
  enum class Stop { kNone, kNotDataForm, kTimeLimit, kOverBudget };

  bool advance() {
    token_ = lexer_.Next();
    if (deadline_ && ++tokens_ % kTokensPerClockCheck == 0 &&
        deadline_->clock->Now() >= deadline_->at) {
      return fail(Stop::kTimeLimit);
    }
    return true;
  }
  bool fail(Stop stop) {
    if (stop_ == Stop::kNone) stop_ = stop;
    return false;
  }
  bool expect(Token token) { return token_ == token ? advance() : fail(Stop::kNotDataForm); }
  // Charges what a built value adds to the JSON text.
  bool charge(size_t bytes) {
    if (budget_ == nullptr || budget_->Charge(bytes)) return true;
    return fail(budget_->state() == OutputBudget::State::kTimeLimit ? Stop::kTimeLimit
                                                                    : Stop::kOverBudget);
  }

  // Every numeral becomes a constant of the chunk; the interpreter's constant
  // table holds one zero, with the sign of the first one stored.
  double constant(double number) {
    if (number != 0) return number;
    if (!zero_) zero_ = number;
    return *zero_;
  }

  uint32_t addFailure(Error error) {
    failures_.push_back(std::move(error));
    return static_cast<uint32_t>(failures_.size());
  }

  bool parseNumber(double* number);
  bool parseValue(int depth, bool build, Node* node);
  bool parseTable(int depth, bool build, Node* node);
  bool finishTable(std::vector<Entry>& entries, size_t positional, bool keyed, Node* node);
  void makeList(std::vector<Entry>& items, Node* node);
  void makeStringKeyedObject(std::vector<Entry>& entries, Node* node);
  bool nameKeys(std::vector<Entry>& entries, std::vector<Named>* named);
  void makeObject(std::vector<Entry>& entries, std::vector<Named>& named, Node* node);
  void memberFailed(uint32_t failure, std::string_view key, Node* node) {
    node->failure = addFailure(Wrap(failures_[failure - 1], StrCat({"[", key, "]"})));
  }

  DataLexer lexer_;
  Token token_ = Token::kEnd;
  int limit_;
  std::optional<Deadline> deadline_;
  OutputBudget* budget_;  // may be null
  uint32_t tokens_ = 0;
  Stop stop_ = Stop::kNone;
  std::optional<double> zero_;
  std::vector<Error> failures_;
  // Entry lists by nesting level, reused from table to table (a deque, so
  // that growing it leaves the outer levels' lists in place).
  std::deque<std::vector<Entry>> scratch_;
};

// At a minus or a numeral: the numeral with its signs folded in.
bool Parser::parseNumber(double* number) {
  bool negative = false;
  while (token_ == Token::kMinus) {
    negative = !negative;
    if (!advance()) return false;
  }
  if (token_ != Token::kNumber) return fail(Stop::kNotDataForm);
  *number = constant(negative ? -lexer_.number() : lexer_.number());
  return advance();
}

bool Parser::parseValue(int depth, bool build, Node* node) {
  bool tooDeep = depth > limit_;
  if (tooDeep && build) {
    build = false;
    node->failure =
        addFailure(Error::New(StrCat({"table nesting deeper than ", std::to_string(limit_)})));
  }
  switch (token_) {
    case Token::kNil:
      node->nil = true;
      node->failure = 0;  // nil is no value: nothing to convert
      return advance();
    case Token::kTrue:
    case Token::kFalse:
      if (build) {
        if (!charge(OutputBudget::kValueCost)) return false;
        node->value = Value::Boolean(token_ == Token::kTrue);
      }
      return advance();
    case Token::kMinus:
    case Token::kNumber: {
      double number = 0;
      if (!parseNumber(&number)) return false;
      if (build) {
        if (!charge(OutputBudget::kValueCost)) return false;
        node->value = Value::Number(number);
      }
      return true;
    }
    case Token::kString:
      if (lexer_.text().size() > Value::kMaxSize) return fail(Stop::kNotDataForm);
      if (build) {
        if (!charge(OutputBudget::kValueCost + lexer_.text().size())) return false;
        node->value = Value::Text(lexer_.text());
      }
      return advance();
    case Token::kOpenBrace:
      if (depth >= kParseNestingCeiling) return fail(Stop::kNotDataForm);
      if (build && !charge(OutputBudget::kValueCost)) return false;
      return parseTable(depth, build, node);
    default:
      return fail(Stop::kNotDataForm);
  }
}

bool Parser::parseTable(int depth, bool build, Node* node) {
  if (!advance()) return false;  // {
  if (scratch_.size() <= static_cast<size_t>(depth)) scratch_.resize(depth + 1);
  std::vector<Entry>& entries = scratch_[depth];
  entries.clear();
  size_t positional = 0;   // positional items so far
  size_t pending = 0;      // positional items not yet stored
  size_t pendingFrom = 0;  // index of the first entry not yet stored
  bool keyed = false;      // any keyed field
  bool itemOpen = false;   // the last field was a positional item
  uint32_t order = 0;
  auto flush = [&] {
    for (size_t i = pendingFrom; i < entries.size(); ++i) {
      if (entries[i].order == kNotStored) entries[i].order = order;
    }
    ++order;
    pendingFrom = entries.size();
    pending = 0;
  };

  while (token_ != Token::kCloseBrace) {
    if (itemOpen && pending == kItemsPerFlush) flush();
    itemOpen = false;
    // Built in its place in the list; when nothing is built, in a spare.
    Entry spare;
    Entry& entry = build ? entries.emplace_back() : spare;
    if (token_ == Token::kName) {
      if (build) {
        entry.kind = KeyKind::kString;
        entry.key = Value::Text(lexer_.text());
      }
      if (!advance() || !expect(Token::kAssign)) return false;
      keyed = true;
    } else if (token_ == Token::kOpenBracket) {
      if (!advance()) return false;
      switch (token_) {
        case Token::kString:
          entry.kind = KeyKind::kString;
          if (build) entry.key = Value::Text(lexer_.text());
          if (!advance()) return false;
          break;
        case Token::kTrue:
        case Token::kFalse:
          entry.kind = KeyKind::kBoolean;
          entry.number = token_ == Token::kTrue ? 1 : 0;
          if (!advance()) return false;
          break;
        case Token::kMinus:
        case Token::kNumber:
          entry.kind = KeyKind::kNumber;
          if (!parseNumber(&entry.number)) return false;
          break;
        default:  // nil (a run-time error), tables and expressions
          return fail(Stop::kNotDataForm);
      }
      if (!expect(Token::kCloseBracket) || !expect(Token::kAssign)) return false;
      keyed = true;
    } else {
      entry.kind = KeyKind::kNumber;
      entry.number = static_cast<double>(++positional);
      ++pending;
      itemOpen = true;
    }

    // The member's name, when it becomes one (number keys' texts are
    // charged when they are made).
    if (build && !itemOpen &&
        !charge(OutputBudget::kValueCost +
                (entry.kind == KeyKind::kString ? entry.key.text().size() : 0))) {
      return false;
    }
    if (!parseValue(depth + 1, build, &entry)) return false;
    if (build && !itemOpen) entry.order = order++;
    if (token_ != Token::kComma && token_ != Token::kSemicolon) break;
    if (!advance()) return false;
  }
  if (!expect(Token::kCloseBrace)) return false;
  if (build) {
    if (pending > 0) flush();
    bool finished = finishTable(entries, positional, keyed, node);
    entries.clear();
    return finished;
  }
  return true;
}

// The table's final contents as ToPlain converts them. False when the names
// of number keys spend the budget.
bool Parser::finishTable(std::vector<Entry>& entries, size_t positional, bool keyed, Node* node) {
  // The usual list: positional items only, none of them nil.
  if (!keyed &&
      std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.nil; })) {
    if (positional > 0) makeList(entries, node);
    return true;
  }

  // Later stores win; nil removes.
  std::sort(entries.begin(), entries.end(), entryBefore);
  keepFinalStores(entries);
  if (entries.empty()) return true;  // none
  if (keysCountFromOne(entries)) {
    makeList(entries, node);
    return true;
  }
  // Only string keys: they are in name order already.
  if (entries.front().kind == KeyKind::kString && entries.back().kind == KeyKind::kString) {
    makeStringKeyedObject(entries, node);
    return true;
  }
  // An object: members in name order; of two keys with one name, the
  // string's wins.
  std::vector<Named> named;
  if (!nameKeys(entries, &named)) return false;
  makeObject(entries, named, node);
  return true;
}

// A list of the items' values, or the failure of the first that would not
// convert.
void Parser::makeList(std::vector<Entry>& items, Node* node) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].failure != 0) return memberFailed(items[i].failure, std::to_string(i + 1), node);
  }
  node->value = Value::List(items.size());
  for (size_t i = 0; i < items.size(); ++i) node->value.items()[i] = std::move(items[i].value);
}

// An object of entries with string keys in name order, or the failure of the
// first that would not convert.
void Parser::makeStringKeyedObject(std::vector<Entry>& entries, Node* node) {
  for (const Entry& e : entries) {
    if (e.failure != 0) return memberFailed(e.failure, ShortText(e.key.text()), node);
  }
  node->value = Value::Object(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    node->value.members()[i] = {std::move(entries[i].key), std::move(entries[i].value)};
  }
}

// Every entry's key as a member name, in name order, one of each. False when
// the names of number keys spend the budget.
bool Parser::nameKeys(std::vector<Entry>& entries, std::vector<Named>* named) {
  named->reserve(entries.size());
  bool sorted = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    Value name;
    switch (e.kind) {
      case KeyKind::kString:
        name = std::move(e.key);
        break;
      case KeyKind::kNumber:
        name = Value::Text(NumberKeyText(e.number));
        if (!charge(name.text().size())) return false;
        break;
      case KeyKind::kBoolean:
        name = Value::Text(e.number != 0 ? "true" : "false");
        break;
    }
    named->push_back({std::move(name), static_cast<uint32_t>(i), e.kind == KeyKind::kString});
    if (named->size() > 1 && (*named)[named->size() - 2].name.text() >= named->back().name.text()) {
      sorted = false;
    }
  }
  if (!sorted) SortUniqueByName(*named);
  return true;
}

// The object of the named members, or the failure of the first that would not
// convert.
void Parser::makeObject(std::vector<Entry>& entries, std::vector<Named>& named, Node* node) {
  for (const Named& n : named) {
    if (uint32_t failure = entries[n.entry].failure) {
      return memberFailed(failure, ShortText(n.name.text()), node);
    }
  }
  node->value = Value::Object(named.size());
  for (size_t i = 0; i < named.size(); ++i) {
    node->value.members()[i] = {std::move(named[i].name), std::move(entries[named[i].entry].value)};
  }
}

DirectReading Parser::Run(std::string_view name, const std::vector<std::string>& globals) {
  DirectReading reading;
  std::map<std::string, Error, std::less<>> failed;  // requested globals that would not convert
  std::string global;
  advance();
  while (stop_ == Stop::kNone && token_ != Token::kEnd) {
    if (token_ != Token::kName) {
      fail(Stop::kNotDataForm);
      break;
    }
    global = lexer_.text();
    if (!advance() || !expect(Token::kAssign)) break;
    bool requested = std::find(globals.begin(), globals.end(), global) != globals.end();
    Node node;
    if (!parseValue(0, requested, &node)) break;
    if (token_ == Token::kSemicolon && !advance()) break;
    if (!requested) continue;
    reading.globals.erase(global);
    failed.erase(global);
    if (node.failure != 0) {
      failed.emplace(global, failures_[node.failure - 1]);
    } else if (!node.nil) {
      reading.globals.emplace(std::move(global), std::move(node.value));
    }
  }
  switch (stop_) {
    case Stop::kNotDataForm:
      reading.outcome = DirectOutcome::kNotDataForm;
      return reading;
    case Stop::kTimeLimit:
      reading.outcome = DirectOutcome::kTimeLimit;
      return reading;
    case Stop::kOverBudget:
      reading.outcome = DirectOutcome::kOverBudget;
      reading.error = budget_->Failure(name, global);
      reading.globals.clear();
      return reading;
    case Stop::kNone:
      break;
  }
  for (const std::string& global : globals) {
    if (auto it = failed.find(global); it != failed.end()) {
      reading.outcome = DirectOutcome::kConversionFailed;
      reading.error = Wrap(it->second, StrCat({name, ": global ", global}));
      reading.globals.clear();
      return reading;
    }
  }
  reading.outcome = DirectOutcome::kRead;
  return reading;
}

}  // namespace

DirectReading ReadDirect(std::string_view source, std::string_view name, int depthLimit,
                         const std::vector<std::string>& globals,
                         const std::optional<Deadline>& deadline, OutputBudget* budget) {
  Parser parser(source, depthLimit, deadline, budget);
  return parser.Run(name, globals);
}

}  // namespace bv::savedvars
