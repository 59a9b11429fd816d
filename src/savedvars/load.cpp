#include "savedvars/load.h"

#include <lua.hpp>

#include <new>
#include <optional>

#include "base/short_text.h"
#include "base/str_cat.h"
#include "savedvars/data_reader.h"
#include "savedvars/lua_json.h"
#include "savedvars/to_json.h"
#include "savedvars/to_plain.h"

namespace bv::savedvars {
namespace {

// The byte that begins a precompiled Lua chunk.
constexpr char kBytecodeSignature = '\x1b';

struct ChunkSource {
  std::string_view bytes;
  bool given = false;
};

const char* readChunk(lua_State*, void* data, size_t* size) {
  auto* source = static_cast<ChunkSource*>(data);
  if (source->given) {
    *size = 0;
    return nullptr;
  }
  source->given = true;
  *size = source->bytes.size();
  return source->bytes.data();
}

// The interpreter's message may quote the file (a long token or name): it is
// cut to a readable length and kept on one line.
constexpr size_t kMessageLimit = 500;

std::string errorText(lua_State* L) {
  size_t size = 0;
  if (const char* text = lua_tolstring(L, -1, &size)) {
    return ShortText(std::string_view(text, size), kMessageLimit);
  }
  return StrCat({"(error object is a ", luaL_typename(L, -1), " value)"});
}

// A chunk run in a fresh sandbox, its globals ready to be converted (the
// deadline cleared, the memory ceiling lifted), or the error of its
// compiling or running.
struct Evaluation {
  Result<Sandbox> sandbox;
  bool parseFailed = false;
};

Evaluation evaluate(std::string_view source, std::string_view name,
                    const std::optional<Deadline>& deadline, size_t memoryLimit,
                    const std::function<void()>& compiled) {
  const std::string parseFailure = StrCat({"parse ", name});
  const std::string evaluateFailure = StrCat({"evaluate ", name});
  if (!source.empty() && source.front() == kBytecodeSignature) {
    return {Fail(Wrap(Error::New("precompiled chunks are not accepted"), parseFailure)), true};
  }
  Result<Sandbox> sandbox = NewSandbox(memoryLimit);
  if (!sandbox) return {Fail(Wrap(sandbox.error(), evaluateFailure))};
  lua_State* L = sandbox->state();
  try {
    if (deadline) sandbox->SetDeadline(deadline->at, *deadline->clock);

    ChunkSource chunk{source};
    std::string chunkName = StrCat({"@", name});
    if (lua_load(L, readChunk, &chunk, chunkName.c_str()) != 0) {
      return {Fail(Wrap(Error::New(errorText(L)), parseFailure)), true};
    }
    if (compiled) compiled();
    if (lua_pcall(L, 0, 0, 0) != 0) {
      return {Fail(Wrap(Error::New(errorText(L)), evaluateFailure))};
    }
  } catch (const LuaPanic&) {
    return {Fail(Wrap(Error::New("not enough memory"), evaluateFailure))};
  }
  // Conversion only reads, and the budget bounds it: lift the ceiling so
  // that growing the stack cannot fail outside protected mode.
  sandbox->ClearDeadline();
  sandbox->SetMemoryLimit(0);
  // The compiled chunk (its code, line numbers and constants: most of a
  // large file's size again) is garbage now; collected before the
  // conversion, its memory holds the conversion's output instead (a tenth
  // off a code-form file's peak, at no measurable cost in time).
  try {
    lua_gc(L, LUA_GCCOLLECT, 0);
  } catch (const LuaPanic&) {
    return {Fail(Wrap(Error::New("not enough memory"), evaluateFailure))};
  }
  return {std::move(sandbox)};
}

Result<Globals> toGlobals(lua_State* L, std::string_view name, int depthLimit,
                          const std::vector<std::string>& globals, OutputBudget& budget) {
  try {
    Globals result;
    for (const std::string& global : globals) {
      lua_getfield(L, LUA_GLOBALSINDEX, global.c_str());
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        continue;
      }
      Result<Value> value = ToPlain(L, -1, depthLimit, &budget);
      lua_pop(L, 1);
      if (budget.state() != OutputBudget::State::kWithin) return Fail(budget.Failure(name, global));
      if (!value) return Fail(Wrap(value.error(), StrCat({name, ": global ", global})));
      result.insert_or_assign(global, std::move(*value));
    }
    return result;
  } catch (const LuaPanic&) {
    return Fail(Wrap(Error::New("not enough memory"), StrCat({"evaluate ", name})));
  }
}

// AppendJson of a global's tree, with the errors LoadAsJson gives.
Result<bool> appendTree(const Globals& globals, std::string_view name, std::string_view global,
                        size_t outputLimit, std::string* out) {
  auto entry = globals.find(global);
  if (entry == globals.end()) return false;
  Error err = AppendJson(entry->second, out, outputLimit);
  if (Is(err, errJsonTooLong)) return Fail(TooLargeToSend(name, global, outputLimit));
  if (err) return Fail(err);
  return true;
}

// The global's JSON written from the interpreter's tables; where that
// refuses, the tree's conversion and JSON, for their result or error.
Result<bool> toJson(lua_State* L, std::string_view name, int depthLimit, std::string_view global,
                    OutputBudget& budget, size_t outputLimit, std::string* out) {
  try {
    lua_getfield(L, LUA_GLOBALSINDEX, std::string(global).c_str());
    const bool nil = lua_isnil(L, -1);
    LuaJsonOutcome written = LuaJsonOutcome::kRefused;
    if (!nil) written = AppendLuaJson(L, -1, depthLimit, &budget, out, outputLimit);
    lua_pop(L, 1);
    if (nil) return false;
    if (written == LuaJsonOutcome::kWritten) return true;
    if (written == LuaJsonOutcome::kTimeLimit) return Fail(budget.Failure(name, global));
  } catch (const LuaPanic&) {
    return Fail(Wrap(Error::New("not enough memory"), StrCat({"evaluate ", name})));
  }
  OutputBudget renewed = budget.Renewed();
  Result<Globals> globals = toGlobals(L, name, depthLimit, {std::string(global)}, renewed);
  if (!globals) return Fail(globals.error());
  return appendTree(*globals, name, global, outputLimit, out);
}

// What Load and LoadAsJson share: the limits, the direct reader first, then
// the interpreter. convert turns the sandbox's globals into T.
template <class T, class FromTree, class Convert>
Result<T> load(std::string_view source, std::string_view name, int64_t byteLimit,
               std::chrono::nanoseconds timeLimit, int depthLimit,
               const std::vector<std::string>& globals, const LoadOptions& options,
               FromTree fromTree, Convert convert) {
  if (byteLimit > 0 && source.size() > static_cast<uint64_t>(byteLimit)) {
    return Fail(StrCat({name, ": ", std::to_string(source.size()), " bytes exceeds limit of ",
                        std::to_string(byteLimit)}));
  }
  const Clock& clock = options.clock != nullptr ? *options.clock : RealClock();
  std::optional<Deadline> deadline;
  if (timeLimit.count() > 0) {
    deadline =
        Deadline{clock.Now() + std::chrono::duration_cast<Clock::Duration>(timeLimit), &clock};
  }
  const size_t memoryLimit =
      options.memoryLimit != 0 ? options.memoryLimit : MemoryLimitFor(source.size());
  const size_t outputLimit =
      options.outputLimit != 0 ? options.outputLimit : OutputLimitFor(source.size());

  try {
    DirectReading direct;
    if (options.reader != Reader::kInterpreterOnly) {
      OutputBudget budget(outputLimit, deadline);
      direct = ReadDirect(source, name, depthLimit, globals, deadline, &budget);
      switch (direct.outcome) {
        case DirectOutcome::kRead:
          return fromTree(std::move(direct.globals));
        case DirectOutcome::kTimeLimit:
          return Fail(TimeLimitExceeded(name));
        case DirectOutcome::kOverBudget:
          return Fail(direct.error);
        case DirectOutcome::kConversionFailed:
          if (options.reader == Reader::kDirectOnly) return Fail(direct.error);
          break;
        case DirectOutcome::kNotDataForm:
          if (options.reader == Reader::kDirectOnly) {
            return Fail(StrCat({name, ": not in the data form"}));
          }
          break;
      }
    }
    Evaluation evaluated = evaluate(source, name, deadline, memoryLimit, options.compiled);
    // A conversion failure is reported in the interpreter's words (its walking
    // order picks which member fails first), unless the file is past what the
    // interpreter can compile.
    if (!evaluated.sandbox) {
      if (direct.outcome == DirectOutcome::kConversionFailed && evaluated.parseFailed) {
        return Fail(direct.error);
      }
      return Fail(evaluated.sandbox.error());
    }
    OutputBudget budget(outputLimit, deadline);
    return convert(evaluated.sandbox->state(), budget, outputLimit);
  } catch (const std::bad_alloc&) {
    return Fail(Wrap(Error::New("not enough memory"), StrCat({"evaluate ", name})));
  }
}

}  // namespace

Result<Globals> Load(std::string_view source, std::string_view name, int64_t byteLimit,
                     std::chrono::nanoseconds timeLimit, int depthLimit,
                     const std::vector<std::string>& globals, const LoadOptions& options) {
  return load<Globals>(
      source, name, byteLimit, timeLimit, depthLimit, globals, options,
      [](Globals&& read) -> Result<Globals> { return std::move(read); },
      [&](lua_State* L, OutputBudget& budget, size_t) {
        return toGlobals(L, name, depthLimit, globals, budget);
      });
}

Result<bool> LoadAsJson(std::string_view source, std::string_view name, int64_t byteLimit,
                        std::chrono::nanoseconds timeLimit, int depthLimit, std::string_view global,
                        const LoadOptions& options, std::string* out) {
  const size_t base = out->size();
  Result<bool> appended = load<bool>(
      source, name, byteLimit, timeLimit, depthLimit, {std::string(global)}, options,
      [&](Globals&& read) {
        return appendTree(
            read, name, global,
            options.outputLimit != 0 ? options.outputLimit : OutputLimitFor(source.size()), out);
      },
      [&](lua_State* L, OutputBudget& budget, size_t outputLimit) {
        return toJson(L, name, depthLimit, global, budget, outputLimit, out);
      });
  if (!appended) out->resize(base);
  return appended;
}

}  // namespace bv::savedvars
