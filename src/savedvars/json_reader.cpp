#include "savedvars/json_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/json_writer.h"
#include "base/str_cat.h"
#include "platform/large_memory.h"
#include "savedvars/data_lexer.h"
#include "savedvars/json_members.h"
#include "savedvars/nesting.h"
#include "savedvars/value.h"

namespace bv::savedvars {
namespace {

// As in the direct reader (data_reader.cpp): positional items are stored
// this many at a time, the clock is looked at every so many tokens, and
// deeper constructors are left to the interpreter.
constexpr size_t kItemsPerFlush = 50;
constexpr uint32_t kTokensPerClockCheck = 1 << 14;
constexpr int kParseNestingCeiling = kNestingCeiling + 1;
// Entries kept from table to table; more are given back after use.
constexpr size_t kKeptEntries = 1 << 14;

class Parser : private Charger {
 public:
  Parser(std::string_view source, int depthLimit, const std::optional<Deadline>& deadline,
         OutputBudget* budget, std::string* out, ReadProgress* progress)
      : lexer_(source),
        limit_(EffectiveDepthLimit(depthLimit)),
        deadline_(deadline),
        budget_(budget),
        out_(*out),
        progress_(progress) {}

  JsonReading Run(std::string_view name, std::string_view wanted);

 private:
  enum class Stop { kNone, kNotDataForm, kTimeLimit, kOverBudget };

  bool advance() {
    // The tokens before this one have been used: their bytes may go.
    if (progress_ != nullptr && tokens_ % kTokensPerClockCheck == 0) {
      progress_->ReadUpTo(lexer_.offset());
    }
    token_ = lexer_.Next();
    if (++tokens_ % kTokensPerClockCheck == 0 && deadline_ &&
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
  // Reads the next token as advance does, most likely the punctuation c
  // (token), which is then read without the lexer's full look.
  bool advanceLikely(Token token, char c) {
    if (lexer_.Skip(c)) {
      token_ = token;
      return true;
    }
    return advance();
  }
  // Reads the next token, which must be the punctuation c (token).
  bool pass(Token token, char c) {
    return advanceLikely(token, c) && (token_ == token || fail(Stop::kNotDataForm));
  }
  // Charges what a value adds, counted as the value tree would hold it.
  bool Charge(size_t bytes) override {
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

  bool numberAhead(double* number);
  // The current numeral's text when it is its value's JSON text but for the
  // sign (DataLexer::plain), otherwise empty. It lies in the source: use it
  // before advancing, after which its bytes may be given back.
  std::string_view plainNumeral() const {
    return lexer_.plain() ? lexer_.text() : std::string_view();
  }
  // Each reads its value up to its last token, which stays the current one.
  bool parseValue(int depth, bool build, Slot* slot);
  bool parseTable(int depth, bool build, Slot* slot);
  bool parseKey(bool build, Entry* entry);
  // Doubles the room for entries, in huge pages once it is large.
  void growEntries() {
    std::vector<Entry> larger;
    larger.reserve(std::max<size_t>(64, 2 * entries_.capacity()));
    AdviseLargeBuffer(larger.data(), larger.capacity() * sizeof(Entry));
    larger.insert(larger.end(), entries_.begin(), entries_.end());
    entries_.swap(larger);
  }

  DataLexer lexer_;
  Token token_ = Token::kEnd;
  int limit_;
  std::optional<Deadline> deadline_;
  OutputBudget* budget_;  // may be null
  std::string& out_;
  ReadProgress* progress_;  // may be null
  uint32_t tokens_ = 0;
  Stop stop_ = Stop::kNone;
  std::optional<double> zero_;
  std::vector<Error> failures_;
  // The entries and member names of the open tables, innermost last.
  std::vector<Entry> entries_;
  std::string names_;
  TableFinisher finisher_;
};

// At a minus or a numeral: the numeral with its signs folded in. Stops at
// the numeral, which is still the current token.
bool Parser::numberAhead(double* number) {
  bool negative = false;
  while (token_ == Token::kMinus) {
    negative = !negative;
    if (!advance()) return false;
  }
  if (token_ != Token::kNumber) return fail(Stop::kNotDataForm);
  *number = constant(negative ? -lexer_.number() : lexer_.number());
  return true;
}

bool Parser::parseValue(int depth, bool build, Slot* slot) {
  if (depth > limit_ && build) {
    build = false;
    failures_.push_back(Error::New(StrCat({"table nesting deeper than ", std::to_string(limit_)})));
    slot->failure = static_cast<uint32_t>(failures_.size());
  }
  slot->from = slot->to = out_.size();
  switch (token_) {
    case Token::kNil:
      slot->nil = true;
      slot->failure = 0;  // nil is no value: nothing to convert
      return true;
    case Token::kTrue:
    case Token::kFalse:
      if (build) {
        if (!Charge(OutputBudget::kValueCost)) return false;
        out_.append(token_ == Token::kTrue ? "true" : "false");
        slot->to = out_.size();
      }
      return true;
    case Token::kMinus:
    case Token::kNumber: {
      double number = 0;
      if (!numberAhead(&number)) return false;
      if (build) {
        if (!Charge(OutputBudget::kValueCost)) return false;
        if (std::string_view plain = plainNumeral(); !plain.empty()) {
          if (number < 0) out_.push_back('-');
          out_.append(plain);
        } else if (!AppendJsonNumber(out_, number)) {
          slot->nonFinite = true;
          out_.append("null");
        }
        slot->to = out_.size();
      }
      return true;
    }
    case Token::kString:
      if (lexer_.text().size() > Value::kMaxSize) return fail(Stop::kNotDataForm);
      if (build) {
        if (!Charge(OutputBudget::kValueCost + lexer_.text().size())) return false;
        AppendJsonText(out_, lexer_.text(), lexer_.plain());
        slot->to = out_.size();
      }
      return true;
    case Token::kOpenBrace:
      if (depth >= kParseNestingCeiling) return fail(Stop::kNotDataForm);
      if (build && !Charge(OutputBudget::kValueCost)) return false;
      return parseTable(depth, build, slot);
    default:
      return fail(Stop::kNotDataForm);
  }
}

// At a name or '[': the key of a keyed field, its member name added to
// names_ when building, the '=' after it and the token after that.
bool Parser::parseKey(bool build, Entry* entry) {
  entry->nameFrom = names_.size();
  if (token_ == Token::kName) {
    entry->kind = KeyKind::kString;
    if (build) names_.append(lexer_.text());
  } else {
    if (!advance()) return false;  // [
    switch (token_) {
      case Token::kString:
        entry->kind = KeyKind::kString;
        entry->namePlain = lexer_.plain();
        if (build) names_.append(lexer_.text());
        break;
      case Token::kTrue:
      case Token::kFalse:
        entry->kind = KeyKind::kBoolean;
        entry->number = token_ == Token::kTrue ? 1 : 0;
        if (build) names_.append(token_ == Token::kTrue ? "true" : "false");
        break;
      case Token::kMinus:
      case Token::kNumber: {
        entry->kind = KeyKind::kNumber;
        if (!numberAhead(&entry->number)) return false;
        if (build) {
          // A plain numeral of a positive whole number is the key's name.
          std::string_view plain = plainNumeral();
          if (!plain.empty() && entry->number > 0 && plain.find('.') == std::string_view::npos) {
            names_.append(plain);
          } else if (IsSmallWhole(entry->number)) {
            AppendNumberKeyName(names_, entry->number);
          }
        }
        break;
      }
      default:  // nil (a run-time error), tables and expressions
        return fail(Stop::kNotDataForm);
    }
    if (!pass(Token::kCloseBracket, ']')) return false;
  }
  entry->nameSize = static_cast<uint32_t>(names_.size() - entry->nameFrom);
  return pass(Token::kAssign, '=') && advance();
}

bool Parser::parseTable(int depth, bool build, Slot* slot) {
  if (!advanceLikely(Token::kOpenBracket, '[')) return false;  // past {
  const size_t first = entries_.size();
  const size_t namesStart = names_.size();
  TableShape shape;
  shape.start = out_.size();
  shape.inPlace = true;
  size_t pending = 0;          // positional items not yet stored
  size_t pendingFrom = first;  // index of the first entry not yet stored
  bool itemOpen = false;       // the last field was a positional item
  uint32_t order = 0;
  auto flush = [&] {
    for (size_t i = pendingFrom; i < entries_.size(); ++i) {
      if (entries_[i].order == kNotStored) entries_[i].order = order;
    }
    ++order;
    pendingFrom = entries_.size();
    pending = 0;
  };

  while (token_ != Token::kCloseBrace) {
    if (itemOpen && pending == kItemsPerFlush) flush();
    itemOpen = false;
    Entry entry;
    if (token_ == Token::kName || token_ == Token::kOpenBracket) {
      if (!parseKey(build, &entry)) return false;
      if (build) {
        // The member's name, when it becomes one (number keys' names are
        // charged when the table is finished).
        if (!Charge(OutputBudget::kValueCost +
                    (entry.kind == KeyKind::kString ? entry.nameSize : 0))) {
          return false;
        }
        std::string_view name(names_.data() + entry.nameFrom, entry.nameSize);
        if (entries_.size() == first) {
          out_.push_back('{');
        }
        if (entry.kind == KeyKind::kNumber && entry.nameSize == 0) {
          shape.inPlace = false;  // named when the table is finished
        } else if (entries_.size() != first && shape.inPlace) {
          const Entry& last = entries_.back();
          shape.inPlace =
              shape.keyed && std::string_view(names_.data() + last.nameFrom, last.nameSize) < name;
          if (shape.inPlace) out_.push_back(',');
        }
        if (shape.inPlace) {
          AppendJsonText(out_, name, entry.namePlain);
          out_.push_back(':');
        }
        if (entry.kind == KeyKind::kNumber && entry.number >= 1 && IsSmallWhole(entry.number)) {
          if (entry.number > shape.maxKey) shape.maxKey = entry.number;
        } else {
          shape.wholeKeys = false;
        }
      }
      shape.keyed = true;
    } else {
      entry.kind = KeyKind::kNumber;
      entry.number = static_cast<double>(++shape.positional);
      ++pending;
      itemOpen = true;
      if (build) {
        if (entries_.size() == first) {
          out_.push_back('[');
        } else if (shape.inPlace) {
          shape.inPlace = !shape.keyed;
          if (shape.inPlace) out_.push_back(',');
        }
      }
    }

    if (!parseValue(depth + 1, build, &entry)) return false;
    if (build) {
      if (entry.nil || entry.failure != 0) shape.inPlace = false;
      if (!itemOpen) entry.order = order++;
      if (entries_.size() == entries_.capacity()) growEntries();
      entries_.push_back(entry);
    }
    if (!advanceLikely(Token::kComma, ',')) return false;
    if (token_ != Token::kComma && token_ != Token::kSemicolon) break;
    if (!advanceLikely(Token::kOpenBracket, '[')) return false;
  }
  if (token_ != Token::kCloseBrace) return fail(Stop::kNotDataForm);
  if (!build) return true;
  if (pending > 0) flush();
  bool finished = finisher_.Finish(entries_, first, shape, names_, out_, failures_, *this, slot);
  entries_.resize(first);
  names_.resize(namesStart);
  // The entries of a large table are given back once it is finished.
  if (entries_.capacity() > kKeptEntries && entries_.size() < kKeptEntries / 2) {
    entries_.shrink_to_fit();
  }
  return finished;
}

JsonReading Parser::Run(std::string_view name, std::string_view wanted) {
  JsonReading reading;
  const size_t base = out_.size();
  Error failed;  // why the global would not convert
  bool hasFailed = false;
  std::string global;
  advance();
  while (stop_ == Stop::kNone && token_ != Token::kEnd) {
    if (token_ != Token::kName) {
      fail(Stop::kNotDataForm);
      break;
    }
    global = lexer_.text();
    if (!advance() || !expect(Token::kAssign)) break;
    bool requested = global == wanted;
    if (requested) out_.resize(base);
    Slot slot;
    if (!parseValue(0, requested, &slot) || !advance()) break;
    if (token_ == Token::kSemicolon && !advance()) break;
    if (!requested) continue;
    reading.found = false;
    reading.nonFinite = false;
    hasFailed = false;
    if (slot.failure != 0) {
      failed = failures_[slot.failure - 1];
      hasFailed = true;
      out_.resize(base);
    } else if (!slot.nil) {
      reading.found = true;
      reading.nonFinite = slot.nonFinite;
    }
  }
  if (stop_ != Stop::kNone || hasFailed) {
    out_.resize(base);
    reading.found = false;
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
      return reading;
    case Stop::kNone:
      break;
  }
  if (hasFailed) {
    reading.outcome = DirectOutcome::kConversionFailed;
    reading.error = Wrap(failed, StrCat({name, ": global ", wanted}));
    return reading;
  }
  reading.outcome = DirectOutcome::kRead;
  return reading;
}

}  // namespace

JsonReading ReadDirectJson(std::string_view source, std::string_view name, int depthLimit,
                           std::string_view global, const std::optional<Deadline>& deadline,
                           OutputBudget* budget, std::string* out, ReadProgress* progress) {
  Parser parser(source, depthLimit, deadline, budget, out, progress);
  return parser.Run(name, global);
}

}  // namespace bv::savedvars
