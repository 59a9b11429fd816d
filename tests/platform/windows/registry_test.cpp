// The game's registry entries, written for real under HKEY_LOCAL_MACHINE
// (in the 64-bit view) and removed again.
#include "platform/registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace bv {
namespace {

// Checks which install paths GameInstallPaths reads from two registry keys, in what order and in
// what encoding. The tests store InstallPath through writeString, which counts in the terminating
// zero, or through writeValue when the type or the exact bytes matter, and then compare the whole
// list.
const wchar_t* const kWow64Key =
    L"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft";
const wchar_t* const kNativeKey = L"SOFTWARE\\Blizzard Entertainment\\World of Warcraft";
// Names the same view for a 32-bit and a 64-bit build, which is why the WOW6432Node path is
// written out in full.
constexpr REGSAM kView = KEY_WOW64_64KEY;

bool keyExists(const wchar_t* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_QUERY_VALUE | kView, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

void removeKey(const wchar_t* subkey) {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey, kView, 0);
  // The maker's key too, when this test made it and it is now empty.
  std::wstring parent(subkey);
  parent.resize(parent.rfind(L'\\'));
  // RegDeleteKeyExW refuses a key that has subkeys, so the parent stays while another key lies
  // beneath it.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), kView, 0);
}

// Writes InstallPath into subkey with the given type and raw bytes.
void writeValue(const wchar_t* subkey, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, 0, KEY_SET_VALUE | kView,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  LSTATUS rc = RegSetValueExW(key, L"InstallPath", 0, type, static_cast<const BYTE*>(data), size);
  // Closed before the result is checked, as a failed assertion returns at once.
  RegCloseKey(key);
  ASSERT_EQ(rc, ERROR_SUCCESS);
}

void writeString(const wchar_t* subkey, const std::wstring& value, DWORD type = REG_SZ) {
  // The registry counts bytes, terminating zero included: an empty string is stored as 2 bytes.
  writeValue(subkey, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never touch a real installation's entries.
    if (keyExists(kWow64Key) || keyExists(kNativeKey))
      GTEST_SKIP() << "the game is registered here";
  }
  void TearDown() override {
    removeKey(kWow64Key);
    removeKey(kNativeKey);
  }
};

TEST_F(RegistryTest, NoKeysGiveNothing) { EXPECT_TRUE(GameInstallPaths().empty()); }

TEST_F(RegistryTest, BothKeysInOrderAsUtf8) {
  // Written in the opposite order to the one expected, so the result cannot just follow the order
  // of writing. The trailing backslash must come back unchanged.
  writeString(kNativeKey, L"D:\\Games\\World of Warcraft\\_retail_\\");
  writeString(kWow64Key, L"C:\\Program Files (x86)\\F\u00e9lix\\World of Warcraft");
  std::vector<std::string> want = {"C:\\Program Files (x86)\\Félix\\World of Warcraft",
                                   "D:\\Games\\World of Warcraft\\_retail_\\"};
  EXPECT_EQ(GameInstallPaths(), want);
}

TEST_F(RegistryTest, UnusableValuesAddNothing) {
  DWORD number = 7;
  writeValue(kWow64Key, REG_DWORD, &number, sizeof(number));
  writeString(kNativeKey, L"");
  EXPECT_TRUE(GameInstallPaths().empty());

  removeKey(kNativeKey);
  // Four bytes that look like a path: the type alone must rule them out.
  writeValue(kNativeKey, REG_BINARY, "C:\\x", 4);
  EXPECT_TRUE(GameInstallPaths().empty());
}

TEST_F(RegistryTest, ValueWithoutTerminatingNullAndExpandableValue) {
  std::wstring raw = L"E:\\WoW";
  // Six characters, stored as 12 bytes with no zero behind them; the reader has to find the end
  // from the size.
  writeValue(kWow64Key, REG_SZ, raw.data(), static_cast<DWORD>(raw.size() * sizeof(wchar_t)));
  // Set before the read, since the stored text keeps the variable's name and is expanded only when
  // GameInstallPaths reads it.
  testing::ScopedEnv root("BV_TEST_GAME_ROOT", "F:\\Spiele");
  writeString(kNativeKey, L"%BV_TEST_GAME_ROOT%\\World of Warcraft", REG_EXPAND_SZ);
  std::vector<std::string> want = {"E:\\WoW", "F:\\Spiele\\World of Warcraft"};
  EXPECT_EQ(GameInstallPaths(), want);
}

}  // namespace
}  // namespace bv
