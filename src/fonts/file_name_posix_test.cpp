// On Linux only "/" separates path components: a backslash is part of a name.
#include "fonts/file_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fonts/skfont.h"

namespace fontloop {
namespace {

TEST(FileNameOf, OnlySlashSeparates) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/usr/share/fonts/Quill.ttf", "Quill.ttf"},
      {"/fonts/a\\b.ttf", "a\\b.ttf"},
      {"C:\\Windows\\Fonts\\x.ttf", "C:\\Windows\\Fonts\\x.ttf"},
      {"Quill.ttf", "Quill.ttf"},
      {"/fonts/", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(FileNameOf(path), name) << path;
}

// A file whose name holds a backslash keeps it in its record.
TEST(FileNameOf, BackslashInAFileNameReachesTheRecord) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("file_name_posix_test." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "a\\b.ttf").string();
  fs::copy_file(std::string(FONTLOOP_TEST_FONTS_DIR) + "/single.ttf", path);
  FontFamilyMap map;
  const auto status = SkFontType(path, map);
  fs::remove_all(dir);
  ASSERT_TRUE(status) << status.error().message;
  const FontInfoBk& r = map["Fixture Sans"]["FixtureSans-Bold"];
  EXPECT_EQ(r.FileName, "a\\b.ttf");
  EXPECT_EQ(r.FontName, "a\\b");
  EXPECT_EQ(r.Path, path);
}

}  // namespace
}  // namespace fontloop
