#include "gather/registered_fonts.h"

#include <gtest/gtest.h>

#include "gather/path.h"

namespace fontloop::gather {
namespace {

// What the registry holds on Windows, read by the rules of the platform the
// test runs on: only plain absolute paths of font files outside the font
// directories count, each once.
TEST(RegisteredFontPaths, KeepsPlainAbsoluteFontFilesOutsideTheFolders) {
  const bool windows = path::IsAbsolute("C:\\x");
  const std::string root = windows ? "C:\\" : "/";
  const std::string sep = windows ? "\\" : "/";
  const std::string fonts = root + "Windows" + sep + "Fonts";
  const std::string user = root + "Users" + sep + "ana" + sep + "Fonts";
  const std::string away = root + "Tools" + sep + "fonts" + sep;
  const std::vector<std::string> values = {
      "arial.ttf",                        // a bare name: in the system font folder, which the walk reads
      fonts + sep + "times.ttf",          // inside a folder already
      user + sep + "sub" + sep + "mine.otf",
      away + "shortcut.ttf",              // kept
      away + "other.TTC",                 // kept
      away + "readme.txt",                // not a font file
      away + "coure.fon",
      "relative" + sep + "x.ttf",         // no sure place
      away + "shortcut.ttf",              // twice: once
      away + ".." + sep + "up.otf",       // not plain on POSIX; cleaned on Windows
      "",
  };
  std::vector<std::string> want = {away + "shortcut.ttf", away + "other.TTC"};
  if (windows) {
    want.push_back(root + "Tools" + sep + "up.otf");
    // The Windows forms that reach beyond the local disks are never kept.
    const std::vector<std::string> refused = {"\\\\host\\share\\x.ttf", "\\\\.\\pipe\\x.ttf", "\\\\?\\C:\\x.ttf",
                                              "C:x.ttf", "C:\\Tools\\x.ttf:s", "C:\\Tools\\NUL.ttf"};
    EXPECT_EQ(RegisteredFontPaths(refused, {fonts, user}), std::vector<std::string>{});
    // Letter case does not tell two paths apart there.
    EXPECT_EQ(RegisteredFontPaths({"C:\\A\\x.ttf", "c:/a/X.TTF"}, {}), std::vector<std::string>{"C:\\A\\x.ttf"});
  }
  EXPECT_EQ(RegisteredFontPaths(values, {fonts, user}), want);
}

}  // namespace
}  // namespace fontloop::gather
