/*
 * Checks the registry reader against real keys and the drive test against real and made-up paths.
 * TestKey writes values below the user's and the machine's root, RegisteredFontValues reads them
 * back by the key's name, and the destructor removes them however the test ends.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "base/wide.h"
#include "base/win_handle.h"
#include "gather/registered_fonts.h"

namespace fontloop::gather {
namespace {

// A key of the test's own under both roots, so that nothing else in the
// prefix sees its values; removed at the end.
class TestKey {
 public:
  // The process id keeps test runs at the same time from sharing a key.
  TestKey() : name_("Software\\fontloop-test-" + std::to_string(GetCurrentProcessId()) + "\\Fonts") {}
  ~TestKey() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      // Cutting the name at its last backslash removes the parent key together with "Fonts". The
      // result is ignored, since a root that was never written has no such key.
      RegDeleteTreeW(root, Widen(name_.substr(0, name_.rfind('\\'))).c_str());
    }
  }
  bool Set(HKEY root, const std::wstring& value, DWORD type, const std::wstring& data) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, Widen(name_).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    const ScopedKey owned(key);
    // The size is in bytes and includes the NUL, as the registry expects for text.
    return RegSetValueExW(key, value.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

TEST(RegisteredFontValues, MachineFirstThenUserEachSortedAndExpanded) {
  TestKey key;
  ASSERT_TRUE(key.Set(HKEY_CURRENT_USER, L"Zeta (TrueType)", REG_SZ, L"C:\\b\\user.ttf"));
  ASSERT_TRUE(key.Set(HKEY_CURRENT_USER, L"Alpha (TrueType)", REG_EXPAND_SZ, L"%SystemRoot%\\x.ttf"));
  // Writing below the machine's root usually needs administrator rights, so a refusal skips the
  // test instead of failing it.
  if (!key.Set(HKEY_LOCAL_MACHINE, L"Machine (TrueType)", REG_SZ, L"C:\\z\\machine.ttf")) {
    GTEST_SKIP() << "the machine's key cannot be written here";
  }
  ASSERT_TRUE(key.Set(HKEY_LOCAL_MACHINE, L"Other", REG_DWORD, L"xx"));  // no text: left out
  wchar_t system_root[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", system_root, MAX_PATH), 0u);
  std::vector<std::string> user = {Narrow(system_root) + "\\x.ttf", "C:\\b\\user.ttf"};
  // The order depends on how the system spells its folder: "C:\Windows" sorts before "C:\b", but
  // "C:\windows" after it.
  std::ranges::sort(user);
  // "C:\z\machine.ttf" would come last in one sorted list; its place in front shows that the roots
  // are kept apart.
  EXPECT_EQ(RegisteredFontValues(key.name()), (std::vector<std::string>{"C:\\z\\machine.ttf", user[0], user[1]}));
  EXPECT_EQ(RegisteredFontValues("Software\\fontloop-test-none\\Fonts"), std::vector<std::string>{});
}

TEST(RegisteredFontValues, OnlyFixedDrivesCount) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  // This assumes that Windows is installed on a fixed disk.
  EXPECT_TRUE(IsOnFixedDrive(Narrow(windows) + "\\Fonts\\x.ttf"));
  EXPECT_FALSE(IsOnFixedDrive("\\\\host\\share\\x.ttf"));
  EXPECT_FALSE(IsOnFixedDrive("x.ttf"));
}

}  // namespace
}  // namespace fontloop::gather
