// Paths for Win32's W functions: in UTF-16, cut at no NUL, and in the
// extended-length form once they are too long for MAX_PATH.
#include "base/wide.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fontloop {
namespace {

TEST(WidePath, LongPathsTakeTheExtendedLengthForm) {
  const std::string deep(300, 'd');
  const std::wstring wide_deep(300, L'd');
  struct Case {
    std::string path;
    std::optional<std::wstring> want;
  };
  const Case cases[] = {
      {"C:\\Windows\\Fonts\\a.ttf", L"C:\\Windows\\Fonts\\a.ttf"},
      {"C:/Windows/Fonts/a.ttf", L"C:/Windows/Fonts/a.ttf"},
      {"plop.lock", L"plop.lock"},
      {"C:\\Fonts\\\xc3\xa4" + deep, L"\\\\?\\C:\\Fonts\\\u00e4" + wide_deep},
      // Win32's own cleaning happens first, as the prefix turns it off.
      {"C:/Fonts/x/../" + deep + "/a.ttf.", L"\\\\?\\C:\\Fonts\\" + wide_deep + L"\\a.ttf"},
      {"\\\\host\\share\\" + deep, L"\\\\?\\UNC\\host\\share\\" + wide_deep},
      {"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + wide_deep},
      {std::string("C:\\a\0b", 6), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WidePath(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace fontloop
