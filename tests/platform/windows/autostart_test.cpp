// The Run value as the registry holds it, under Wine's test prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "platform/process.h"
#include "platform/windows/wide.h"

namespace bv {
namespace {

// Checks autostart against the value that the registry really holds in the per-user Run key.
// writeRaw and readRaw use the registry API directly, so SetAutoStart and AutoStart are each
// compared with stored data and not just with each other. The fixture switches autostart off
// around each test, so that no value carries over from one to the next.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kName[] = L"BrisvaneCompanion";

class RunValueTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)SetAutoStart(false); }
  void TearDown() override { (void)SetAutoStart(false); }

  // The assertion here leaves only this helper; the calling test goes on.
  static void writeRaw(DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, kName, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // (type, text) of the value; type 0 when it is missing.
  static std::pair<DWORD, std::string> readRaw() {
    // The size offered leaves out the last character of the zeroed buffer, so Narrow finds an end
    // even in data that is not a string.
    wchar_t buf[1024] = {};
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, kRunKey, kName, RRF_RT_ANY | RRF_NOEXPAND, &type,
                              buf, &size);
    if (rc != ERROR_SUCCESS) return {0, ""};
    return {type, Narrow(buf)};
  }
};

TEST_F(RunValueTest, OnWritesTheQuotedPathAsAPlainString) {
  // What SetAutoStart returns is true on failure, so false here means that the value was written.
  ASSERT_FALSE(SetAutoStart(true));
  Result<std::string> exe = ExecutablePath();
  ASSERT_TRUE(exe);
  auto [type, text] = readRaw();
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(text, "\"" + *exe + "\" -background");
}

TEST_F(RunValueTest, ANumberReadsAsOffAndIsReplaced) {
  DWORD number = 1;
  writeRaw(REG_DWORD, &number, sizeof number);
  EXPECT_FALSE(AutoStart());
  ASSERT_FALSE(SetAutoStart(true));
  EXPECT_EQ(readRaw().first, static_cast<DWORD>(REG_SZ));
  ASSERT_FALSE(SetAutoStart(false));
  EXPECT_EQ(readRaw().first, 0u);
}

TEST_F(RunValueTest, AnotherProgramsEntryReadsAsOn) {
  std::wstring other = L"\"C:\\Elsewhere\\Other Copy.exe\" -background";
  writeRaw(REG_SZ, other.c_str(), static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
  EXPECT_TRUE(AutoStart());
}

TEST_F(RunValueTest, AMissingRunKeyReadsAsOffAndIsCreated) {
  // Only the value is ours to remove, so the missing key is emulated in a
  // key of our own: override HKCU for this test.
  HKEY scratch;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\BrisvaneTest", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &scratch, nullptr),
            ERROR_SUCCESS);
  // Until this is undone, HKEY_CURRENT_USER means the scratch key for this process, and that has
  // no Run key beneath it.
  ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch), ERROR_SUCCESS);
  EXPECT_FALSE(AutoStart());
  EXPECT_FALSE(SetAutoStart(true));
  EXPECT_TRUE(AutoStart());
  HKEY run;
  EXPECT_EQ(RegOpenKeyExW(scratch, kRunKey, 0, KEY_QUERY_VALUE, &run), ERROR_SUCCESS);
  RegCloseKey(run);
  // Comes before the cleanup: the last deletion and TearDown both need the real HKEY_CURRENT_USER.
  // The tree is emptied first because RegDeleteKeyW refuses a key with subkeys.
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegDeleteTreeW(scratch, nullptr);
  RegCloseKey(scratch);
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\BrisvaneTest");
}

}  // namespace
}  // namespace bv
