/*
 * Turns the feed's JSON into a Release and holds the rules for times and addresses that the update
 * check uses. ParseFeed goes through small typed readers with one convention: they return an Error
 * that is empty on success, and they write their result only then. It judges form alone;
 * signature, expiry, system and addresses are the caller's to check.
 */
#include "update/feed.h"

#include <charconv>
#include <cstdio>

#include "base/ascii.h"
#include "base/json_reader.h"
#include "base/loopback_host.h"

namespace bv {
namespace {

using std::chrono::system_clock;

// The pointer leads into doc and is valid only while doc lives unchanged.
const Json* field(const Json& doc, std::string_view name) {
  // Exact names only: a signed document means what it says.
  auto it = doc.find(name);
  return it == doc.end() ? nullptr : &*it;
}

Error wrongType(std::string_view name, const char* want) {
  return Error::New("feed: \"" + std::string(name) + "\" is not " + want);
}

// A missing optional field leaves `out` alone, so the caller's preset serves as the default. A
// field that is present with another type, null included, is an error even when optional.
Error text(const Json& doc, std::string_view name, std::string& out, bool required = true) {
  const Json* v = field(doc, name);
  if (v == nullptr)
    return required ? Error::New("feed: \"" + std::string(name) + "\" is missing") : Error();
  if (!v->is_string()) return wrongType(name, "a string");
  out = v->get<std::string>();
  return Error();
}

Error number(const Json& doc, std::string_view name, uint64_t& out, bool required = true) {
  const Json* v = field(doc, name);
  if (v == nullptr)
    return required ? Error::New("feed: \"" + std::string(name) + "\" is missing") : Error();
  // Neither -1 nor 1.5 passes.
  if (!v->is_number_unsigned()) return wrongType(name, "a whole number of 0 or more");
  out = v->get<uint64_t>();
  return Error();
}

Error time(const Json& doc, std::string_view name, system_clock::time_point& out) {
  std::string s;
  if (Error err = text(doc, name, s)) return err;
  auto t = ParseUtcTime(s);
  if (!t) return wrongType(name, "a time like 2026-01-31T12:00:00Z");
  out = *t;
  return Error();
}

bool isLowerHex(std::string_view s) {
  for (char c : s) {
    if (!IsAsciiDigit(c) && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

// Whole UTF-8 characters of at most max bytes.
std::string cut(std::string s, size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte to be dropped; while it is a continuation byte the cut lies inside a
  // character and moves back. With max 4, "abcé" has five bytes and s[4] is the second of "é", so
  // n becomes 3 and "abc" remains.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

}  // namespace

Result<system_clock::time_point> ParseUtcTime(std::string_view s) {
  // 0123456789012345678 9
  // YYYY-MM-DDTHH:MM:SSZ
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z') {
    return Fail("not a UTC time");
  }
  // Needs all len characters to be read. The digit test is there because from_chars accepts a
  // minus sign: "-1" would otherwise pass as a two-character number.
  auto num = [&](size_t at, size_t len, int& out) {
    auto [p, ec] = std::from_chars(s.data() + at, s.data() + at + len, out);
    return ec == std::errc() && p == s.data() + at + len && IsAsciiDigit(s[at]);
  };
  int y, mo, d, h, mi, sec;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, sec)) {
    return Fail("not a UTC time");
  }
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(mo)),
                                  std::chrono::day(unsigned(d))};
  // ok() knows month lengths and leap years, so 2026-02-30 fails. A leap second such as 23:59:60
  // is refused as well.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return Fail("not a UTC time");
  return system_clock::time_point(std::chrono::sys_days(ymd).time_since_epoch()) +
         std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(sec);
}

std::string UtcTimeText(system_clock::time_point t) {
  // floor instead of a cast, which rounds toward zero: one second before 1970 must become day -1
  // plus 23:59:59, not day 0 with a negative rest.
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto days = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd{days};
  std::chrono::hh_mm_ss hms{secs - days};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()));
  return buf;
}

Error CheckUpdateAddress(std::string_view what, std::string_view address) {
  std::string_view rest;
  bool plain = false;
  std::string lower = AsciiLowered(address.substr(0, 8));
  if (lower.starts_with("https://")) {
    rest = address.substr(8);
  } else if (lower.starts_with("http://")) {
    rest = address.substr(7);
    plain = true;
  } else {
    return Error::New(std::string(what) + " is not an https address");
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) {
    return Error::New(std::string(what) + " has no usable host");
  }
  for (char c : address) {
    // Applies to the whole address, path and query included. The cast keeps bytes from 0x80 up
    // from counting as negative where char is signed.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      return Error::New(std::string(what) + " holds a blank or control character");
    }
  }
  if (plain) {
    std::string_view host = authority;
    // An IPv6 host has colons of its own, so it is taken up to its bracket: "[::1]:8080" gives
    // "[::1]", while "localhost:8080" is cut at the first colon.
    if (host.starts_with('[')) {
      host = host.substr(0, host.find(']') + 1);
    } else {
      host = host.substr(0, host.find(':'));
    }
    if (!IsLoopbackHost(host)) {
      return Error::New(std::string(what) + " uses plain http, which only this computer may use");
    }
  }
  return Error();
}

Result<Release> ParseFeed(std::string_view body) {
  Result<Json> parsed = ParseJson(body);
  if (!parsed) return Fail("feed: not JSON");
  const Json& doc = *parsed;
  if (!doc.is_object()) return Fail("feed: not a JSON object");
  Release r;
  std::string version;
  // A feed without a rollout is meant for every installation.
  uint64_t rollout = 100;
  Error err;
  // Each reader runs only while err is empty, so the first fault in this order is the one
  // reported. Fields not named here are ignored.
  if (!err) err = text(doc, "system", r.system);
  if (!err) err = text(doc, "version", version);
  if (!err) err = time(doc, "published", r.published);
  if (!err) err = time(doc, "expires", r.expires);
  if (!err) err = text(doc, "url", r.url);
  if (!err) err = number(doc, "size", r.size);
  if (!err) err = text(doc, "sha256", r.sha256);
  if (!err) err = text(doc, "notes", r.notes);
  if (!err) err = text(doc, "summary", r.summary, false);
  if (!err) err = number(doc, "rollout", rollout, false);
  if (err) return Fail(err);
  std::optional<ReleaseVersion> v = ReleaseVersion::Parse(version);
  if (!v) return Fail(wrongType("version", "a release number like 1.2.0"));
  r.version = *v;
  // Lower case is required because the download's hash is later compared as plain text.
  if (r.sha256.size() != 64 || !isLowerHex(r.sha256)) {
    return Fail(wrongType("sha256", "64 lower-case hexadecimal digits"));
  }
  // Tested before the cast, since a larger uint64_t might not fit an int.
  if (rollout > 100) return Fail(wrongType("rollout", "a percentage from 0 to 100"));
  r.rollout = static_cast<int>(rollout);
  // A summary that is too long is shortened; it does not make the feed invalid.
  r.summary = cut(std::move(r.summary), kMaxSummary);
  return r;
}

}  // namespace bv
