/*
 * Holds the sandbox's string functions against the stock library by running the same chunk of Lua
 * in both interpreters and comparing, as text, the results or the error. Every chunk goes through
 * run(); the compared ones come from a written list, from generators over classes, sets and start
 * positions, and from a seeded random source. The last three tests use the sandbox alone, where it
 * must give up: patterns that nest too deeply, work that outlasts a deadline, results that outgrow
 * the memory ceiling. Each comparing test keeps one pair of interpreters throughout, so its chunks
 * must not set globals.
 */
#include "savedvars/string_functions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "base/clock.h"
#include "savedvars/lua_description.h"
#include "savedvars/sandbox.h"

namespace bv::savedvars {
namespace {

using bv::savedvars::testing::DescribeFrom;
using bv::savedvars::testing::ErrorText;
using bv::savedvars::testing::Quoted;
using ::testing::EndsWith;

// An interpreter with the stock table and string libraries.
class StockState {
 public:
  // luaL_newstate opens no library, so after the loop a chunk finds the string and table functions
  // but no print, pairs or error. A test chunk that used one of those would fail in both
  // interpreters alike and compare nothing useful.
  StockState() : L_(luaL_newstate()) {
    // Lua wants its library openers called through the interpreter, as lua_call does, not directly
    // from C++. Opening the string library also sets the metatable of strings, without which
    // method calls such as ('ab'):rep(2) would raise an error.
    for (lua_CFunction open : {luaopen_table, luaopen_string}) {
      lua_pushcfunction(L_, open);
      lua_call(L_, 0, 0);
    }
  }
  // The object owns its interpreter: a copy would close the same one a second time.
  StockState(const StockState&) = delete;
  StockState& operator=(const StockState&) = delete;
  ~StockState() { lua_close(L_); }
  lua_State* state() const { return L_; }

 private:
  lua_State* L_;
};

// gmatch iterators are called at most this many times.
constexpr int kMostCalls = 100;

// What a chunk returns or the error it raises, in words.
std::string run(lua_State* L, const std::string& chunk) {
  // Whatever the caller left on the stack stays below this mark. The chunk's results, or its error
  // message, start at base + 1.
  const int base = lua_gettop(L);
  std::string out;
  // The length is passed along, so a chunk may hold any byte. The '=' makes Lua use the rest of
  // the name as it stands in error positions, and as both interpreters get the same name, their
  // messages can be compared whole. lua_pcall runs only if the chunk compiled; a failure of either
  // call leaves its message on top of the stack for ErrorText.
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=case") != 0 ||
      lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    out = ErrorText(L);
  } else {
    // LUA_MULTRET keeps all results, so a missing or extra one shows in the text as well as a
    // wrong one. A gmatch chunk returns its iterator, which has to be called to show its matches;
    // the limit ends that for an iterator that would not stop.
    out = DescribeFrom(L, base + 1, kMostCalls);
  }
  // Drops the results or the message. Thousands of chunks run on one interpreter, and leftovers
  // would fill its stack.
  lua_settop(L, base);
  return out;
}

// Builds the chunks for the comparison: the written list first, then 191 made by the loops below.
// The expected results are not written down, since the stock library supplies them, so a new case
// needs just its chunk. A doubled backslash here is a single one in the chunk, so '\\0' reaches
// Lua as the escape for a NUL byte.
std::vector<std::string> differentialCases() {
  std::vector<std::string> cases = {
      // Anchors, and '^' and '$' where they stand for themselves.
      "return string.find('hello', '^h')",
      "return string.find('hello', '^e')",
      "return string.find('hello', 'o$')",
      "return string.find('hello', 'l$')",
      "return string.find('a$b', 'a$b')",
      "return string.find('a^b', 'a^b')",
      "return string.find('a^b', '^^')",
      "return string.find('^b', '^^b')",
      "return string.match('hello', '^(h)(.-)$')",
      "return string.find('', '^$')",
      "return string.find('ab', '^')",
      "return string.find('ab', '$')",
      "return string.find('ab$', 'b$$')",
      "return string.match('a$', '$$')",
      "return string.match('a$$', '$*$')",
      "return string.gsub('abc', '$', '!')",
      "return string.gsub('abc', '^', '!')",
      "return string.gsub('^a^a', '^^a', '!')",
      // %b
      "return string.find('a(b(c)d)e', '%b()')",
      "return string.gsub('f(a(b)) g(c) h(', '%b()', '[]')",
      "return string.match('((', '%b()')",
      "return string.match('x', '%bxx')",
      "return string.match('xaxbx', '%bxx')",
      "return string.match('', '%b()')",
      "return string.find('[[]]]', '%b[]')",
      "return string.match('{a}', '%b{}%b{}')",
      "return string.find('a(b)c', 'a%b()c$')",
      "return string.find('(a)', '%b)(')",
      // %f
      "return string.gsub('THE (quick) fox', '%f[%a]%a+', 'W')",
      "return string.find('hello', '%f[%a]')",
      "return string.find('hello', '%f[%z]')",
      "return string.find('hello', '%f[%l]')",
      "return string.gsub('aaa bbb', '%f[%w]', '|')",
      "return string.gsub('aaa bbb', '%f[%W]', '|')",
      "return string.find('', '%f[%z]')",
      "return string.find('', '%f[%Z]')",
      "return string.gsub('a1b22c', '%f[%d]%d+%f[%D]', '#')",
      "return string.gsub('x]y', '%f[]]', '|')",
      "return string.gsub('ab', '%f[^a]', '|')",
      // Captures and back-references.
      "return string.find('hello world', '(o)(r)')",
      "return string.find('hello world', '(o)(r)', 6)",
      "return string.match('hello', '()ll()')",
      "return string.find('hello', '()ll()')",
      "return string.match('hello', '(h)(e)(l)(l)(o)')",
      "return string.match('key = value', '(%w+)%s*=%s*(%w+)')",
      "return string.match('abcabc', '(abc)%1')",
      "return string.find('xaab', '(.)%1')",
      "return string.match('hello', '((l)(l))')",
      "return string.match('hello', '(()l)')",
      "return string.match('abc', '(a)(b)()')",
      "return string.match('abba', '(a)(b)%2%1')",
      "return string.match('aXa', '(a)(.)%1')",
      "return string.match('()', '()%1')",
      "return string.match('aa', '(a*)%1$')",
      "return string.find(string.rep('a', 40), string.rep('(a)', 32))",
      "return string.find(string.rep('a', 40), string.rep('(a)', 33))",
      "return string.match('abc', '(a)(b)(c)()()', 1)",
      // Quantifiers.
      "return string.find('aaab', 'a*')",
      "return string.find('aaab', 'a+')",
      "return string.find('aaab', 'a-')",
      "return string.find('aaab', 'a-b')",
      "return string.find('aaab', 'a?')",
      "return string.find('aaab', 'a?b')",
      "return string.find('aaab', 'x*')",
      "return string.find('aaab', 'x+')",
      "return string.match('<a><b>', '<(.-)>')",
      "return string.match('<a><b>', '<(.*)>')",
      "return string.match('abcabcc', '[ab]*c')",
      "return string.match('pi is 3.14, e 2.', '%d+%.?%d*')",
      "return string.match('aaa', 'a-$')",
      "return string.match('aaa', 'a?a?a?aaa')",
      "return string.match('aaa', 'a?a?a?aaaa')",
      "return string.match('ab', '.-')",
      "return string.match('ab', '.*')",
      "return string.match('a-b', 'a--b')",
      "return string.match('---', '--')",
      "return string.match('a*+?', 'a%*%+%?')",
      "return string.match('(a)*', '(a)*')",
      // Special characters escaped, and classes that stand for themselves.
      "return string.gsub('a.(b)[c]*+-?^$%', '%.', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%(', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%)', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%[', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%]', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%*', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%+', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%-', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%?', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%^', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%$', '_')",
      "return string.gsub('a.(b)[c]*+-?^$%', '%%', '_')",
      "return string.gsub('gG.y', '%g', '_')",
      "return string.gsub('gG.y', '%G', '_')",
      "return string.gsub('gG.y', '[%g%.]', '_')",
      // Malformed patterns, and errors that only some subjects reach.
      "return string.find('abc', '[a')",
      "return string.find('abc', '[]')",
      "return string.find('abc', '[^]')",
      "return string.find('abc', '%')",
      "return string.find('abc', 'a%')",
      "return string.find('abc', '[%')",
      "return string.find('abc', '[a%')",
      "return string.find('abc', '%b')",
      "return string.find('abc', '%ba')",
      "return string.find('', '%ba')",
      "return string.find('abc', '%f')",
      "return string.find('abc', '%fa')",
      "return string.find('abc', '%f]')",
      "return string.find('abc', '%f[a')",
      "return string.find('abc', '(a')",
      "return string.match('abc', '(a')",
      "return string.find('abc', 'x(a')",
      "return string.find('abc', 'a)')",
      "return string.find('abc', ')')",
      "return string.find('abc', 'x)')",
      "return string.find('abc', '%1')",
      "return string.find('abc', '(a)%2')",
      "return string.find('abc', '%0')",
      "return string.find('abc', '(a%1)')",
      "return string.find('abc', 'x%1')",
      "return string.find('abc', '(()')",
      "return string.find('', '[a')",
      "return string.find('', '%')",
      "return string.find('', 'x%')",
      // The replacement of gsub.
      "return string.gsub('hello world', 'o', '0')",
      "return string.gsub('hello world', '(o)', '[%1]')",
      "return string.gsub('hello world', 'o', '%0%0')",
      "return string.gsub('hello world', '(l)(l)', '%2%1%0')",
      "return string.gsub('hello', 'l', '%%')",
      "return string.gsub('hello', 'l', '%x')",
      "return string.gsub('hello', 'l', 'x%')",
      "return string.gsub('hello', 'l', '%1')",
      "return string.gsub('hello', 'l', '%2')",
      "return string.gsub('hello', '(l)', '%2')",
      "return string.gsub('hello', '()', '%1')",
      "return string.gsub('hello', '(h)(e)(l)(l)(o)', '%5%4%3%2%1')",
      "return string.gsub('hello', '(h)(e)(l)(l)(o)', '%9')",
      "return string.gsub('hello', '(h)(e)(l)', '%4')",
      "return string.gsub('abc', '%w', 5)",
      "return string.gsub('abc', '%w', 1.5)",
      "return string.gsub('abc', '%w', {a = 1, b = 'B'})",
      "return string.gsub('abc', '%w', {a = true})",
      "return string.gsub('abc', '%w', {a = 'A', c = false})",
      "return string.gsub('abc', '(%w)', {a = {}})",
      "return string.gsub('abc', '()', {[1] = 'one', [3] = 3})",
      "return string.gsub('abc', '(%w)(%w)', {a = 'x', b = 'y'})",
      "return string.gsub('abc', '%w', function(c) return c:upper() .. '.' end)",
      "return string.gsub('abc', '(%w)()', function(c, p) return p end)",
      "return string.gsub('abc', '%w', function() end)",
      "return string.gsub('abc', '%w', function() return false end)",
      "return string.gsub('abc', '%w', function() return {} end)",
      "return string.gsub('abc', '%w', function() return true end)",
      "return string.gsub('abc', '(a', function(x) return x end)",
      "return string.gsub('abc', '(a', {})",
      "return string.gsub('abc', '(a', 'x')",
      "return string.gsub('abc', '(a', '%1')",
      "return string.gsub('abc', '%w', true)",
      "return string.gsub('abc', '%w')",
      "return string.gsub('abc', '%w', 'x', 0)",
      "return string.gsub('abc', '%w', 'x', 1)",
      "return string.gsub('abc', '%w', 'x', 2)",
      "return string.gsub('abc', '%w', 'x', -1)",
      "return string.gsub('abc', '%w', 'x', 2.7)",
      "return string.gsub('abc', '%w', 'x', '2')",
      "return string.gsub('abc', '%w', 'x', 'y')",
      "return string.gsub('abc', '%w', 'x', nil)",
      "return string.gsub('aaa', '^a', 'b')",
      "return string.gsub('aaa', '^a*', 'b')",
      "return string.gsub('abc', '', '-')",
      "return string.gsub('abc', 'x*', '-')",
      "return string.gsub('abc', 'b*', '-')",
      "return string.gsub('', '', 'x')",
      "return string.gsub('', 'x*', 'y')",
      "return string.gsub('hello world', '%w+', '%0 %0', 1)",
      "return string.gsub(12345, 3, 'x')",
      "return string.gsub('abc', '.', '%0', 100)",
      "return string.gsub(nil, 'a', 'b')",
      "return string.gsub('a', nil, 'b')",
      "return string.gsub('a b', '%w', string.upper)",
      "return string.gsub('x = 1, y = 2', '(%w+) = (%w+)', '%2 = %1')",
      "local n = 0 return string.gsub('abc', '%w', function() n = n + 1 "
      "return string.gsub('xy', 'x', n) end)",
      // gmatch: each call of the iterator goes on from the last match.
      "return string.gmatch('one two three', '%a+')",
      "return string.gmatch('k1=v1, k2=v2', '(%w+)=(%w+)')",
      "return string.gmatch('abc', '')",
      "return string.gmatch('abc', '()')",
      "return string.gmatch('baaac', 'a*')",
      "return string.gmatch('^a^a', '^a')",
      "return string.gmatch('aaa', '^a')",
      "return string.gmatch('abc', '(a')",
      "return string.gmatch('abc', '[')",
      "return string.gmatch('', '.')",
      "return string.gmatch('', '')",
      "return string.gmatch(123, '%d')",
      "return string.gmatch(nil, 'a')",
      "return string.gmatch('a')",
      "return string.gfind('a b', '%a')",
      "return string.gmatch('a,b,,c', '([^,]*)')",
      // find's start and plain flag.
      "return string.find('a.b', '.', 1, true)",
      "return string.find('a.b', '.', 3, true)",
      "return string.find('a+b', 'a+', 1, 1)",
      "return string.find('a+b', 'a+', 1, false)",
      "return string.find('a+b', 'a+', 1, nil)",
      "return string.find('abc', 'b', '2')",
      "return string.find('abc', 'b', {})",
      "return string.find('abc', 'b', nil, true)",
      "return string.find('abc', 'abcd', 1, true)",
      "return string.find('aaab', 'aab', 1, true)",
      "return string.find('aaab', 'aab')",
      "return string.find('ab', '', 3, true)",
      "return string.find('ab', '', 10, true)",
      "return string.find('abc', 'bc', -2, true)",
      "return string.find('a[b', '[', 1, true)",
      "return string.find('abab', 'ab', 2)",
      "return string.find(12345, 34)",
      "return string.find(1e15, '1e')",
      // Embedded NUL bytes: a pattern ends at its first one.
      "return string.find('a\\0b', 'a\\0b')",
      "return string.match('a\\0b', 'a\\0b')",
      "return string.find('xa\\0b', 'a\\0.')",
      "return string.find('xa\\0b', 'a\\0.', 1, true)",
      "return string.find('a\\0b', '%z')",
      "return string.gsub('a\\0b\\0', '%z', '0')",
      "return string.gsub('a\\0b\\0', '%Z', '-')",
      "return string.match('a\\0b', '[%z]')",
      "return string.match('a\\0b', '[\\0]')",
      "return string.match('a\\0b', '.*')",
      "return string.gsub('a\\0b', 'a\\0b', 'x')",
      "return string.gsub('ab', 'b', 'x\\0y')",
      "return string.gsub('ab', 'b', '%\\0')",
      "return string.find('a\\0', '%f[%z]')",
      "return string.match('\\0a', '%f[%w]%w')",
      // Empty subjects.
      "return string.match('', 'a*')",
      "return string.match('', '()')",
      "return string.match('', '^$')",
      "return string.match('', '.')",
      "return string.match('', '.-')",
      "return string.match('', '%f[%a]')",
      "return string.match('', '(.?)')",
      "return string.match('', '')",
      "return string.find('', '')",
      "return string.find('', '', 1)",
      "return string.find('', '', 2)",
      "return string.find('', '', -1)",
      "return string.find('', 'a', 1, true)",
      "return string.find('', '', 1, true)",
      // rep
      "return string.rep('ab', 0)",
      "return string.rep('ab', -1)",
      "return string.rep('ab', 1)",
      "return string.rep('ab', 3)",
      "return string.rep('', 5)",
      "return string.rep('', 0)",
      "return string.rep('ab', 2.9)",
      "return string.rep(12, 2)",
      "return string.rep('x')",
      "return string.rep('x', '3')",
      "return string.rep('x', 'y')",
      "return string.rep(nil, 2)",
      "return string.rep('abc', 1000)",
      "return string.rep('\\0-', 3)",
      "return ('ab'):rep(2)",
      "return ('x'):rep({})",
      // Method calls and argument errors.
      "return ('hello'):find('l')",
      "return ('hello'):gsub('l', 'L')",
      "return ('x'):match('(x)')",
      "return ('a b'):gmatch('%a')",
      "return string.find()",
      "return string.find(nil, 'a')",
      "return string.find('a')",
      "return string.match('a', nil)",
      "return string.match('a', {})",
      "return string.find({}, 'a')",
      // Nesting that stays within the depth ceiling.
      "return string.find(string.rep('a', 100), string.rep('a?', 150))",
      "return string.find(string.rep('a', 100), string.rep('a?', 1000000))",
      "return string.match(string.rep('a', 150), string.rep('(a*)', 5) .. string.rep('a*', 140))",
      "return string.match(string.rep('ab', 50000), string.rep('ab', 50000) .. '$')",
      "return #string.gsub(string.rep('ab', 1000), 'a', '%0%0')",
  };

  // Every class, its complement and its use in sets, over all 256 bytes.
  const std::string all = "local all = '' for i = 0, 255 do all = all .. string.char(i) end ";
  // Ten class letters and their capitals, which stand for the complements, each in four forms: 80
  // chunks.
  for (char letter : std::string("acdlpsuwxzACDLPSUWXZ")) {
    const std::string cls = std::string("%") + letter;
    // Deletes what the class matches, so the result holds the bytes outside it and the count gives
    // how many were inside. For %d that is 246 bytes left and a count of 10.
    cases.push_back(all + "return string.gsub(all, '" + cls + "', '')");
    cases.push_back(all + "return string.gsub(all, '[" + cls + "]', '')");
    // The complemented set deletes the other side: for %d the ten digits stay and the count is
    // 246.
    cases.push_back(all + "return string.gsub(all, '[^" + cls + "]', '')");
    // Mixes the class with a plain character and repeats the set, so whole runs are replaced. For
    // %d the runs are '0' to '9' and the lone '_', which makes a count of 2.
    cases.push_back(all + "return string.gsub(all, '[" + cls + "_]+', '.')");
  }
  // The dot takes in all bytes, NUL and those above 127 too: an empty string and a count of 256.
  cases.push_back(all + "return string.gsub(all, '.', '')");
  // Range ends above 127 have to be compared as unsigned bytes. The 56 bytes from 200 to 255 are
  // one run, so the count is 1 and 200 bytes remain.
  cases.push_back(all + "return string.gsub(all, '[\\200-\\255]+', '')");
  // A range whose ends are reversed is no error but matches nothing: all 256 bytes stay and the
  // count is 0.
  cases.push_back(all + "return string.gsub(all, '[z-a]', '')");

  // Sets, on a subject that holds their edge cases.
  const char* const kSets[] = {
      "[a-f]+", "[^a-f]+", "[]]",   "[^]]+",   "[a-]+",         "[-a]+",    "[%a-]+",
      "[a-%d]", "[%]]",    "[%%]+", "[z-a]",   "[a-c-e]+",      "[^%s]+",   "[%a_][%w_]*",
      "[^%z]+", "[]-a]+",  "[%-]",  "[a%-z]+", "[\\200-\\201]", "[^\\0-z]", "[.]",
  };
  // The single quotes are part of the text, so it can be pasted into a chunk as a Lua literal. Lua
  // turns the escapes into the bytes 0, 200 and 201.
  const std::string subject = "'xx]]-a%b9_zd\\0e\\200\\201 f-.'";
  for (const char* set : kSets) {
    // Shows where the first match lies. '[a-]+' gives 5 and 6, the '-' and the 'a', because a '-'
    // at the end of a set stands for itself. '[a-%d]' gives 12, the 'd': it reads as the empty
    // range from 'a' to '%' and then a plain 'd', so the digit 9 does not match.
    cases.push_back("return string.find(" + subject + ", '" + set + "')");
    // The brackets mark where each match begins and ends, so matches that touch can be told from
    // one long match: '[]]' turns ']]' into '<]><]>'.
    cases.push_back("return string.gsub(" + subject + ", '" + set + "', '<%0>')");
  }

  // find and match from every start position, counted from either end.
  const char* const kInits[] = {"nil", "-100", "-3", "-1", "0", "1", "2", "3", "4", "5", "100"};
  // For the subject 'abc', nil counts as no argument and starts at 1; -1 is position 3 and -3 is
  // position 1. Both 0 and -100 are moved up to 1, while 5 and 100 are moved back to 4, just past
  // the last byte, where an empty pattern still matches.
  for (const char* init : kInits) {
    // The pattern '()' returns the start position itself and so shows how it was adjusted. With
    // '^b' the anchor holds at the start position, not at the beginning of the subject: from 2 it
    // matches, from 1 it does not.
    for (const char* call : {"find('abc', 'c', ", "find('abc', '', ", "match('abc', '()', ",
                             "find('abc', '.-', ", "find('abc', '^b', ", "find('abc', 'b', "}) {
      cases.push_back(std::string("return string.") + call + init + ")");
    }
  }
  return cases;
}

TEST(StringFunctionsTest, AgreeWithTheStockLibrary) {
  StockState stock;
  Result<Sandbox> sandbox = NewSandbox();
  ASSERT_TRUE(sandbox);
  // The sandbox must be running functions of its own, or this compares the
  // stock library with itself.
  for (const char* name : {"find", "match", "gmatch", "gsub", "rep", "gfind"}) {
    // The chunk returns the function itself, not the result of a call, so that the two C functions
    // can be compared by address.
    std::string chunk = std::string("return string.") + name;
    lua_State* states[] = {stock.state(), sandbox->state()};
    lua_CFunction functions[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(luaL_dostring(states[i], chunk.c_str()), 0);
      // lua_tocfunction gives null for anything but a C function. A name that neither interpreter
      // has would therefore give null twice and fail the check below.
      functions[i] = lua_tocfunction(states[i], -1);
      lua_pop(states[i], 1);
    }
    EXPECT_NE(functions[0], functions[1]) << name;
  }

  // Both interpreters serve all the chunks, so a chunk that set a global or changed the string
  // table would alter the later ones. A mismatch does not end the loop: one run lists all the
  // chunks that disagree.
  for (const std::string& chunk : differentialCases()) {
    EXPECT_EQ(run(sandbox->state(), chunk), run(stock.state(), chunk)) << chunk;
  }
}

// Bytes as a Lua string literal that any byte survives.
std::string luaLiteral(const std::string& bytes) {
  // Writes each byte as a decimal escape, so "a1" becomes '\97\49'. Lua reads up to three digits
  // after a backslash. Were digits left as they are, a NUL followed by '5' would be read as the
  // single byte 5; here the next character is another backslash or the closing quote.
  std::string out = "'";
  // The unsigned type matters: std::to_string would write a negative number for a byte above 127
  // held in a signed char.
  for (unsigned char c : bytes) {
    out += '\\';
    out += std::to_string(c);
  }
  return out + "'";
}

// Joins pieces at random to reach combinations that the written list lacks, such as a quantifier
// after a capture or a set that is not closed. Many of the patterns are malformed, and then the
// two error messages have to agree.
TEST(StringFunctionsTest, AgreeWithTheStockLibraryOnRandomPatterns) {
  // Short patterns made of pieces, sound or not, tried on short subjects.
  const std::string kPieces[] = {"a",      "b",     ".",
                                 "%a",     "%d",    "%A",
                                 "%%",     "%",     "[ab]",
                                 "[^a]",   "[a-c]", "[",
                                 "]",      "(",     ")",
                                 "()",     "%1",    "%2",
                                 "%b()",   "%bab",  "%f[a]",
                                 "%f[%W]", "*",     "+",
                                 "-",      "?",     "^",
                                 "$",      "%z",    "[%a-]",
                                 "[]a]",   "a*",    ".-",
                                 "(a",     "b)",    "%s+",
                                 "[^]",    "%f",    std::string(1, '\0'),
                                 "[%]",    "x",     "%b",
                                 "(.-)%1", "$$",    "[a-]",
                                 "[^-a]",  "[%]]",  "[b-a]",
                                 "[%w_]"};
  // Eleven bytes to draw from. 'a' and 'b' are in it twice, so they come up more often and the
  // pieces, which are mostly about them, match more often. The NUL is added on its own because a
  // string made from a plain literal would end before it.
  const std::string kSubjectBytes = std::string("aab()b1 -x", 10) + '\0';
  StockState stock;
  Result<Sandbox> sandbox = NewSandbox();
  ASSERT_TRUE(sandbox);
  // A fixed seed gives the same patterns on each run, so a failure can be repeated. It must not be
  // 0, since the shifts and XORs below would then give 0 for ever.
  uint64_t r = 0x2545F4914F6CDD1DULL;
  // Returns a number from 0 to n - 1; n must not be 0, as it is the divisor.
  auto next = [&r](uint64_t n) {
    r ^= r << 13;
    r ^= r >> 7;
    r ^= r << 17;
    return r % n;
  };
  for (int round = 0; round < 5000; ++round) {
    std::string pattern, subject;
    // One to six pieces. The count is drawn once, when the loop starts, and the loop then runs
    // down from it.
    for (uint64_t n = 1 + next(6); n > 0; --n) pattern += kPieces[next(std::size(kPieces))];
    // Zero to ten bytes, so empty subjects come up as well.
    for (uint64_t n = next(11); n > 0; --n) subject += kSubjectBytes[next(kSubjectBytes.size())];
    const std::string s = luaLiteral(subject), p = luaLiteral(pattern);
    // Start positions from -7 to 7, which for these short subjects fall before, inside and past
    // the end. The cast comes before the subtraction because an unsigned 0 minus 7 would wrap
    // round to a huge number.
    const std::string init = std::to_string(static_cast<int>(next(15)) - 7);
    // Five ways into the matcher for each pair. In '<%0%1>' a pattern without captures uses the
    // whole match for %1, so 'a' on 'aab' gives '<aa><aa>b'. The function in the fourth chunk
    // returns how many values it was passed, which is 1, the whole match, when there are no
    // captures.
    const std::string chunks[] = {
        "return string.find(" + s + ", " + p + ", " + init + ")",
        "return string.match(" + s + ", " + p + ")",
        "return string.gsub(" + s + ", " + p + ", '<%0%1>', 3)",
        "return string.gsub(" + s + ", " + p + ", function(...) return #{...} end)",
        "return string.gmatch(" + s + ", " + p + ")",
    };
    for (const std::string& chunk : chunks) {
      // Stops at the first disagreement, unlike the loop over the written cases, since one fault
      // could show up in thousands of the 25,000 chunks. The chunk has its strings as escapes, so
      // the message prints pattern and subject in readable form too.
      ASSERT_EQ(run(sandbox->state(), chunk), run(stock.state(), chunk))
          << "pattern " << Quoted(pattern.data(), pattern.size()) << " subject "
          << Quoted(subject.data(), subject.size()) << "\n"
          << chunk;
    }
  }
}

// Covers the ceiling on nested matching through each function that takes a pattern, gfind and the
// method form included. The compared cases bracket it from below: there a pattern of 145 starred
// items must still match as in the stock library, while here 300 'a-' items must fail. An optional
// item such as 'a?' nests only where it matches, which is why the subjects here are long as well.
TEST(StringFunctionsTest, DeepMatchingFailsAsTooComplex) {
  // Each of these nests once per pattern item (the stock library overflows
  // the stack on the first).
  const char* const kChunks[] = {
      "return string.find(string.rep('a', 1000000), string.rep('a?', 1000000))",
      "return string.match(string.rep('a', 1000), string.rep('a*', 1000))",
      "return ('a'):rep(1000):match(('a?'):rep(1000))",
      "for x in string.gmatch(string.rep('a', 1000), string.rep('a?', 1000)) do end",
      "for x in string.gfind(string.rep('a', 1000), string.rep('a?', 1000)) do end",
      "return string.gsub(string.rep('a', 1000), string.rep('a-', 300) .. '$', '')",
  };
  for (const char* chunk : kChunks) {
    // A new sandbox for each chunk, so that the memory one chunk used or the error it raised
    // cannot affect the next.
    Result<Sandbox> sandbox = NewSandbox();
    ASSERT_TRUE(sandbox);
    // Compares just the end, because the message may begin with the position in the chunk. The
    // quote belongs to the text that ErrorText writes around the message.
    EXPECT_THAT(run(sandbox->state(), chunk), EndsWith("pattern too complex\"")) << chunk;
  }
}

// A clock that moves one millisecond each time it is read.
class SteppingClock : public Clock {
 public:
  // The first call gives 1 ms and the twentieth 20 ms. Time stands still between calls, so the
  // outcome depends on how often the code looks at the clock and not on how fast the machine is.
  TimePoint Now() const override { return TimePoint{} + std::chrono::milliseconds(++reads_); }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  // Returns at once, without waiting for the time it is given.
  void WaitUntil(std::unique_lock<std::mutex>&, const std::shared_ptr<WaitPoint>&,
                 TimePoint) const override {}
  int reads() const { return reads_; }

 private:
  // Mutable because Now() is const in the interface yet has to count. The count has no lock, so
  // the clock is for use from one thread.
  mutable int reads_ = 0;
};

// The first four chunks ask for backtracking: there are more than 10^19 ways to share out up to 30
// 'a's among 40 'a*' items, and without a 'b' in the subject all of them fail. Forty items stay
// below the depth ceiling, so the deadline has to end them. The others are long in other ways,
// such as many empty matches, %b scans that start again at each '(', one plain search or one large
// copy. Each kind of loop therefore has to look at the clock itself.
TEST(StringFunctionsTest, LongWorkInsideOneCallStopsAtTheDeadline) {
  // None of these reaches the interpreter's own check (a few instructions);
  // the stock library would run each for hours or hold the thread until done.
  const char* const kChunks[] = {
      "return string.find(string.rep('a', 30), string.rep('a*', 40) .. 'b')",
      "return string.match(string.rep('a', 30), string.rep('a*', 40) .. 'b')",
      "for x in string.gmatch(string.rep('a', 30), string.rep('a*', 40) .. 'b') do end",
      "return string.gsub(string.rep('a', 30), string.rep('a*', 40) .. 'b', '')",
      "return string.gsub(string.rep('a', 2000000), '', '')",
      "return string.find(string.rep('(', 200000), '%b()')",
      "return string.match(string.rep('ab', 1000000), '(.*)%1x')",
      "return string.find(string.rep('a', 2000000), string.rep('a', 20000) .. 'b', 1, true)",
      "return #string.rep('x', 32 * 1024 * 1024)",
      // Few items, but each a long set looked through again for every byte.
      "local set = '[' .. string.rep('a', 100000) .. ']' "
      "return string.find(string.rep('b', 2000), set .. '*$')",
      "local set = '[' .. string.rep('a', 100000) .. ']' "
      "return string.find(string.rep('b', 2000), '%f' .. set)",
  };
  for (const char* chunk : kChunks) {
    Result<Sandbox> sandbox = NewSandbox();
    ASSERT_TRUE(sandbox);
    // A new clock for each chunk, so the count starts at 0. The look that sets the deadline is the
    // first and gives 1 ms; 19 ms more puts the deadline at 20 ms, which is what the twentieth
    // look returns.
    SteppingClock clock;
    // The deadline passes at the 20th look at the clock, so the work must
    // look at it again and again.
    sandbox->SetDeadline(clock.Now() + std::chrono::milliseconds(19), clock);
    EXPECT_THAT(run(sandbox->state(), chunk), EndsWith("time limit exceeded\"")) << chunk;
    // Exactly 20 means two things: a time equal to the deadline already counts as past it, and
    // after that look the work ends without another. A larger count would mean that something went
    // on after the deadline.
    EXPECT_EQ(clock.reads(), 20) << chunk;
  }
}

// Covers both ways to outgrow the ceiling: strings that double step by step, and a single call
// that asks for far too much. In the doubling loops the string would be 2^22 bytes after 22
// rounds, the whole ceiling by itself, so they fail long before round 40. The last chunk asks for
// 2000 times 2^31 - 1 bytes, about 4.3 * 10^12, a length that does not fit in 32 bits and must
// still end in the same error.
TEST(StringFunctionsTest, GrowingResultsStopAtTheMemoryCeiling) {
  const char* const kChunks[] = {
      "local s = 'x' for i = 1, 40 do s = string.gsub(s, 'x', 'xx') end return #s",
      "local s = 'x' for i = 1, 40 do s = s:rep(2) end return #s",
      "return #string.rep('x', 2 ^ 31 - 1)",
      "return #string.rep(string.rep('ab', 1000), 2 ^ 31 - 1)",
  };
  for (const char* chunk : kChunks) {
    // The ceiling is 4 MiB, or 4,194,304 bytes, for all that the interpreter holds and not for one
    // string alone.
    Result<Sandbox> sandbox = NewSandbox(size_t{4} << 20);
    ASSERT_TRUE(sandbox);
    // The whole text is compared here, since Lua raises its memory error with a fixed message that
    // has no position in front.
    EXPECT_EQ(run(sandbox->state(), chunk), "error: \"not enough memory\"") << chunk;
  }
}

}  // namespace
}  // namespace bv::savedvars
