// On Windows "\" and "/" both separate path components.
#include "fonts/file_name.h"

#include <gtest/gtest.h>

namespace fontloop {
namespace {

TEST(FileNameOf, EitherSlashSeparates) {
  // The mixed path has its slash after the backslashes and must be cut there; a path ending in a
  // separator gives an empty name, not its folder's.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\Windows\\Fonts\\Quill.ttf", "Quill.ttf"},
      {"C:\\Windows\\Fonts/sub/Quill.TTC", "Quill.TTC"},
      {"\\\\host\\share\\x.otf", "x.otf"},
      {"Quill.ttf", "Quill.ttf"},
      {"C:\\Fonts\\", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(FileNameOf(path), name) << path;
}

}  // namespace
}  // namespace fontloop
