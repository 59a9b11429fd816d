/*
 * Checks that turning on start at login writes a desktop entry whose Exec line leads back to the
 * exact program path. The tests that write an entry first point XDG_CONFIG_HOME at a temporary
 * folder, so the user's own entry is left alone. The command text is checked in three ways:
 * against fixed strings, by readExec, which undoes the escaping independently, and by the desktop
 * entry validator where it is installed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/autostart.h"
#include "platform/process.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

TEST(XdgAutoStartTest, DesktopEntryStartsThisProgramInTheBackground) {
  testing::TempDir dir;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  // SetAutoStart returns an error that is true when something failed, so ASSERT_FALSE means that
  // the entry was written.
  ASSERT_FALSE(SetAutoStart(true));
  std::ifstream in(dir.path() / "autostart" / "BrisvaneCompanion.desktop");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<std::string> exe = ExecutablePath();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  // The newline before each key ties it to the start of a line, so a key that merely ends in the
  // same letters does not match.
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"" + *exe + "\" -background\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=brisvane-companion\n"), std::string::npos) << text;
}

// Reads an Exec value back as the desktop entry format defines it: first the
// string escapes (\s \n \t \r \\), then the arguments, split at blanks,
// where a quoted one takes \" \` \$ \\ as escapes and no other, then %% as a
// literal %. Nothing: the value breaks one of those rules.
std::optional<std::vector<std::string>> readExec(const std::string& value) {
  // The string escapes are undone over the whole value before any quote is looked at, which is why
  // the file needs two layers. A quote in a path is written as \\" and becomes \" here, then a
  // plain " in the argument pass; a backslash is written as four, becomes two, then one.
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // Unsigned, because the bytes of UTF-8 letters would be negative in a signed char and be taken
    // for control characters below 0x20.
    unsigned char c = value[i];
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (c != '\\') {
      text += static_cast<char>(c);
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (text[i] == '"') {
      // The loop has no end condition of its own: it stops at the closing quote, and running out
      // of text first means the value is broken.
      for (++i;; ++i) {
        if (i == text.size()) return std::nullopt;  // not closed
        if (text[i] == '"') break;
        if (text[i] == '\\') {
          if (++i == text.size() || std::string_view("\"`$\\").find(text[i]) == std::string::npos)
            return std::nullopt;
        } else if (text[i] == '`' || text[i] == '$') {
          return std::nullopt;  // must be escaped inside quotes
        }
        arg += text[i];
      }
      ++i;
      // A closing quote must be followed by a blank or the end, so "a"b is refused and not joined
      // into one argument.
      if (i < text.size() && text[i] != ' ') return std::nullopt;
    } else {
      for (; i < text.size() && text[i] != ' '; ++i) {
        if (std::string_view("\"'\\><~|&;$*?#()`").find(text[i]) != std::string::npos)
          return std::nullopt;  // reserved: only inside quotes
        arg += text[i];
      }
    }
    // Percent signs come last, after unquoting: 100%%/%%u gives 100%/%u, while a single %u would
    // be replaced by the program that launches the entry.
    std::string plain;
    for (size_t k = 0; k < arg.size(); ++k) {
      if (arg[k] == '%') {
        if (k + 1 == arg.size() || arg[k + 1] != '%') return std::nullopt;  // a field code
        ++k;
      }
      plain += arg[k];
    }
    args.push_back(plain);
  }
  return args;
}

TEST(XdgAutoStartTest, ExecValueReadsBackAsThePathForAnyPath) {
  struct Case {
    std::string exe;
    std::string want;  // the Exec value; empty: refused
  } cases[] = {
      {"/usr/bin/BrisvaneCompanion", R"("/usr/bin/BrisvaneCompanion" -background)"},
      {"/home/Félix/My Apps/Brisvane", R"("/home/Félix/My Apps/Brisvane" -background)"},
      {R"(/opt/say "hi"/b)", R"("/opt/say \\"hi\\"/b" -background)"},
      {R"(/opt/back\slash)", R"("/opt/back\\\\slash" -background)"},
      {"/opt/$HOME/`id`/b", R"("/opt/\\$HOME/\\`id\\`/b" -background)"},
      {"/opt/100%/%u", R"("/opt/100%%/%%u" -background)"},
      {"/opt/it's; a & b|c/*?", R"("/opt/it's; a & b|c/*?" -background)"},
      {"/opt/line\nbreak", ""},
      {"/opt/tab\there", ""},
      {"/opt/escape\x1b[0m", ""},
      {"/opt/delete\x7f", ""},
  };
  for (const Case& c : cases) {
    Result<std::string> got = AutoStartCommand(c.exe);
    if (c.want.empty()) {
      EXPECT_FALSE(got) << c.exe;
      continue;
    }
    ASSERT_TRUE(got) << c.exe << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.exe;
    // The fixed text pins the escaping, and reading it back shows that a launcher following the
    // format gets the path unchanged as one argument, with -background as the second.
    EXPECT_EQ(readExec(*got), (std::vector<std::string>{c.exe, "-background"})) << *got;
  }
}

// The entry as written, with the Exec line of each path, passes the
// desktop entry validator where it is installed.
TEST(XdgAutoStartTest, WrittenEntryPassesTheValidator) {
  const char* validator = "/usr/bin/desktop-file-validate";
  if (::access(validator, X_OK) != 0) GTEST_SKIP() << validator << " is not installed";
  testing::TempDir dir;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  ASSERT_FALSE(SetAutoStart(true));
  std::string text = testing::ReadAll(dir.path() / "autostart" / "BrisvaneCompanion.desktop");
  size_t exec = text.find("\nExec=");
  ASSERT_NE(exec, std::string::npos) << text;
  size_t end = text.find('\n', exec + 1);
  for (const char* exe : {"", "/home/Félix/My Apps/Brisvane", R"(/opt/say "hi"/back\slash)",
                          "/opt/$HOME/`id`/100%/%u", "/opt/it's; a & b|c/*?"}) {
    std::string entry = text;
    // Without a path, the entry goes to the validator just as SetAutoStart wrote it.
    if (*exe) {
      Result<std::string> command = AutoStartCommand(exe);
      ASSERT_TRUE(command) << exe;
      // exec is the newline before the Exec line and end the newline after it, so only that line
      // is replaced and the rest of the entry stays as written.
      entry = text.substr(0, exec) + "\nExec=" + *command + text.substr(end);
    }
    // The temporary folder's name holds no quote.
    std::filesystem::path file = dir.path() / "check.desktop";
    testing::WriteAll(file, entry);
    std::string command = std::string(validator) + " '" + file.string() + "' > '" +
                          (dir.path() / "said").string() + "' 2>&1";
    // The command runs through a shell, hence the quotes around the file names. The validator's
    // output goes to a file so that a failure can show its reason.
    int rc = std::system(command.c_str());
    std::string said = testing::ReadAll(dir.path() / "said");
    EXPECT_EQ(rc, 0) << (*exe ? exe : "as written") << "\n" << entry << said;
  }
}

TEST(XdgAutoStartTest, UnwritableFolderIsAnErrorAndNoEntry) {
  testing::TempDir dir;
  // A file where the configuration folder should be.
  std::ofstream(dir.path() / "file") << "x";
  // A file in the folder's place makes the write fail for every user, whereas taking away
  // permissions would not stop root.
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() / "file").string());
  EXPECT_TRUE(SetAutoStart(true));
  EXPECT_FALSE(AutoStart());
  EXPECT_FALSE(SetAutoStart(false));  // nothing to remove
}

// With neither variable set there is no place for an entry: the query simply answers no, but
// turning it on has to report an error.
TEST(XdgAutoStartTest, WithoutAnyConfigurationFolder) {
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", std::nullopt);
  EXPECT_FALSE(AutoStart());
  EXPECT_TRUE(SetAutoStart(true));
}

}  // namespace
}  // namespace bv
