/*
 * Tests the report in two halves. The wording is checked on hand-made results passed to
 * StartupReport, which needs no real directories, so Linux paths and error texts can be written
 * out in full. The classification is checked by running CheckFontDirectory on entries made in a
 * temporary folder.
 */
#include "app/startup_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fontloop {
namespace {

// Builds a result as CheckFontDirectory would return it; `reason` matters only with kUnreadable,
// the one state whose text shows it.
FontDirectoryCheck Dir(std::string shown, DirectoryState state, bool relative = false, std::string reason = {}) {
  return {.shown = std::move(shown), .relative = relative, .state = state, .reason = std::move(reason)};
}

TEST(StartupReport, NamesTheAddressAndDirectoriesAndWarnsOfEachUnreadableOne) {
  struct Case {
    const char* what;
    std::vector<FontDirectoryCheck> directories;
    std::string text;
  };
  // The state picks the wording and `relative` alone adds the hint about the variables, so only
  // the second case ends its warnings with it. An empty list prints "none" and no warning.
  const Case cases[] = {
      {"both readable",
       {Dir("/d/Windows/Fonts", DirectoryState::kReadable), Dir("/d/Local/Microsoft/Windows/Fonts", DirectoryState::kReadable)},
       "fontloop: serving 127.0.0.1:31248; font directories: /d/Windows/Fonts, /d/Local/Microsoft/Windows/Fonts\n"},
      {"variables unset on Linux",
       {Dir("/w/Fonts", DirectoryState::kMissing, true), Dir("/w/Microsoft/Windows/Fonts", DirectoryState::kMissing, true)},
       "fontloop: serving 127.0.0.1:31248; font directories: /w/Fonts, /w/Microsoft/Windows/Fonts\n"
       "fontloop: warning: font directory /w/Fonts does not exist, so no fonts are read from it; "
       "set windir and localappdata to name the font directories\n"
       "fontloop: warning: font directory /w/Microsoft/Windows/Fonts does not exist, so no fonts are read from it; "
       "set windir and localappdata to name the font directories\n"},
      {"one not a directory, one unreadable",
       {Dir("/d/Fonts", DirectoryState::kNotDirectory), Dir("/e/Fonts", DirectoryState::kUnreadable, false, "lstat /e/Fonts: Permission denied")},
       "fontloop: serving 127.0.0.1:31248; font directories: /d/Fonts, /e/Fonts\n"
       "fontloop: warning: font directory /d/Fonts is not a directory (a link to one is not followed), so no fonts are "
       "read from it\n"
       "fontloop: warning: font directory /e/Fonts cannot be read (lstat /e/Fonts: Permission denied), so no fonts are "
       "read from it\n"},
      {"none", {}, "fontloop: serving 127.0.0.1:31248; font directories: none\n"},
  };
  // With the default origin a missing directory is a warning; the note needs `desktop`.
  for (const auto& c : cases) EXPECT_EQ(StartupReport("127.0.0.1:31248", c.directories), c.text) << c.what;
}

// Neither variable set on Linux: the desktop's places. A missing one is
// usual (few users have ~/.fonts), so it gets a note; one that is there but
// cannot be walked still gets its warning, and so does an unusable HOME.
TEST(StartupReport, OnADesktopAMissingDirectoryIsOnlyNoted) {
  // Two of the four are missing, so the flag turns exactly those lines into notes while the order
  // of the directories is kept.
  const std::vector<FontDirectoryCheck> desktop = {
      Dir("/usr/share/fonts", DirectoryState::kReadable),
      Dir("/usr/local/share/fonts", DirectoryState::kMissing),
      Dir("/home/u/.local/share/fonts", DirectoryState::kNotDirectory),
      Dir("/home/u/.fonts", DirectoryState::kMissing),
  };
  const std::string first =
      "fontloop: serving 127.0.0.1:31248; font directories: /usr/share/fonts, /usr/local/share/fonts, "
      "/home/u/.local/share/fonts, /home/u/.fonts\n";
  EXPECT_EQ(StartupReport("127.0.0.1:31248", desktop, {.desktop = true}),
            first +
                "fontloop: note: font directory /usr/local/share/fonts does not exist; fonts put there later are read "
                "without a restart\n"
                "fontloop: warning: font directory /home/u/.local/share/fonts is not a directory (a link to one is not "
                "followed), so no fonts are read from it\n"
                "fontloop: note: font directory /home/u/.fonts does not exist; fonts put there later are read without "
                "a restart\n");
  // The first two entries are one readable and one missing directory. The HOME warning belongs to
  // no directory and comes before the lines about them.
  EXPECT_EQ(StartupReport("127.0.0.1:31248", std::span(desktop).first(2), {.desktop = true, .without_home = true}),
            "fontloop: serving 127.0.0.1:31248; font directories: /usr/share/fonts, /usr/local/share/fonts\n"
            "fontloop: warning: HOME is unset or not an absolute path, so no per-user font directory below it is "
            "read\n"
            "fontloop: note: font directory /usr/local/share/fonts does not exist; fonts put there later are read "
            "without a restart\n");
}

TEST(StartupReport, ChecksEachDirectoryAsTheWalkWillTakeIt) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("fontloop-startup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // A run with the same seed gets the same folder name, so anything left there by an earlier run
  // goes first.
  fs::remove_all(base);
  fs::create_directories(base / "Fonts");
  // The unnamed stream is destroyed at the end of this statement, which closes the file before it
  // is checked.
  std::ofstream(base / "file.ttf") << "x";
  const std::string root = base.string();

  const auto fonts = CheckFontDirectory((base / "Fonts").string());
  EXPECT_EQ(fonts.state, DirectoryState::kReadable);
  EXPECT_FALSE(fonts.relative);
  // Reading the entry fails here and the path resolves to nothing, which makes it kMissing; had it
  // resolved, the same failure would be kUnreadable.
  EXPECT_EQ(CheckFontDirectory((base / "missing").string()).state, DirectoryState::kMissing);
  // A plain file can be read as an entry and does resolve, so it is told apart from a missing one.
  EXPECT_EQ(CheckFontDirectory((base / "file.ttf").string()).state, DirectoryState::kNotDirectory);

  // An unset variable leaves a relative path; it is shown in its absolute form.
  const auto relative = CheckFontDirectory("no-such-fontloop-dir/Fonts");
  // `relative` is set because the absolute form differs from the cleaned path. The test relies on
  // the working directory having no folder of this name.
  EXPECT_TRUE(relative.relative);
  EXPECT_EQ(relative.state, DirectoryState::kMissing);
  EXPECT_TRUE(fs::path(relative.shown).is_absolute()) << relative.shown;
  // The checks above are EXPECT ones, so a failed check does not keep the folder from being
  // removed.
  fs::remove_all(base);
}

}  // namespace
}  // namespace fontloop
