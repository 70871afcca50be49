/*
 * Checks which font directories come out of the environment, and in what order, without needing
 * any of them to exist. The Windows-style pair and the desktop list are tested apart, then the
 * switch between them. ScopedEnv objects set the variables for one scope, so each row starts from
 * its own settings.
 */
#include "gather/fontdirs.h"

#include <gtest/gtest.h>

#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::ScopedEnv;

TEST(FontDirectories, FromTheTwoVariables) {
  // The rows also pin down the cleaning done by the join: "/w/x/.." with Fonts gives /w/Fonts, and
  // "/u//" loses its doubled slash.
  const struct {
    std::optional<std::string> windir, localappdata;
    std::vector<std::string> want;
  } cases[] = {
      {"/win", "/home/u/AppData/Local",
       {"/win/Fonts", "/home/u/AppData/Local/Microsoft/Windows/Fonts"}},
      {"/win/", "/u//", {"/win/Fonts", "/u/Microsoft/Windows/Fonts"}},
      {"/w/x/..", "/", {"/w/Fonts", "/Microsoft/Windows/Fonts"}},
      // One variable set is enough: the other one's directory is relative.
      {"rel", std::nullopt, {"rel/Fonts", "Microsoft/Windows/Fonts"}},
      {std::nullopt, "/u", {"Fonts", "/u/Microsoft/Windows/Fonts"}},
      {"", "/u", {"Fonts", "/u/Microsoft/Windows/Fonts"}},
  };
  // A usable HOME is present throughout, so a wrong switch to the desktop's list would show up in
  // the paths.
  ScopedEnv home("HOME", "/home/someone");
  for (const auto& c : cases) {
    ScopedEnv windir("windir", c.windir);
    ScopedEnv localappdata("localappdata", c.localappdata);
    const FontDirectories got = ConfiguredFontDirectories();
    EXPECT_EQ(got.paths, c.want) << c.want[0];
    EXPECT_FALSE(got.desktop) << c.want[0];
    EXPECT_EQ(getFontDirectories(), c.want) << c.want[0];
  }
}

// Only the first entry is compared, because it depends on windir alone while localappdata is left
// as the machine has it.
TEST(FontDirectories, ReadAfreshOnEveryCall) {
  ScopedEnv windir("windir", "/first");
  EXPECT_EQ(getFontDirectories()[0], "/first/Fonts");
  ScopedEnv again("windir", "/second");
  EXPECT_EQ(getFontDirectories()[0], "/second/Fonts");
}

// Calls the builder directly with plain texts, so neither windir nor the real HOME plays a part.
TEST(FontDirectories, TheDesktopsFromHomeAndXdgDataHome) {
  const struct {
    std::string home, xdg_data_home;
    std::vector<std::string> user;  // after /usr/share/fonts and /usr/local/share/fonts
    bool without_home;
  } cases[] = {
      {"/home/u", "", {"/home/u/.local/share/fonts", "/home/u/.fonts"}, false},
      {"/home/u/", "/data//u/", {"/data/u/fonts", "/home/u/.fonts"}, false},
      // A relative XDG_DATA_HOME is no setting at all.
      {"/home/u", "data", {"/home/u/.local/share/fonts", "/home/u/.fonts"}, false},
      {"/", "", {"/.local/share/fonts", "/.fonts"}, false},
      // Without a usable HOME nothing below it is read.
      {"", "", {}, true},
      {"home/u", "", {}, true},
      {"", "/data", {"/data/fonts"}, true},
  };
  for (const auto& c : cases) {
    const FontDirectories got = DesktopFontDirectories(c.home, c.xdg_data_home);
    // The two system directories lead in every row, even when no user directory follows.
    std::vector<std::string> want = {"/usr/share/fonts", "/usr/local/share/fonts"};
    want.insert(want.end(), c.user.begin(), c.user.end());
    EXPECT_EQ(got.paths, want) << c.home << " " << c.xdg_data_home;
    EXPECT_TRUE(got.desktop);
    EXPECT_EQ(got.without_home, c.without_home) << c.home << " " << c.xdg_data_home;
  }
}

TEST(FontDirectories, TheDesktopsWhenNeitherVariableIsSet) {
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  const std::vector<std::string> desktop = {"/usr/share/fonts", "/usr/local/share/fonts",
                                            "/home/u/.local/share/fonts", "/home/u/.fonts"};
  // Set to nothing counts as unset.
  for (const bool empty : {false, true}) {
    const auto unset = empty ? std::optional<std::string>("") : std::nullopt;
    ScopedEnv windir("windir", unset);
    ScopedEnv localappdata("localappdata", unset);
    EXPECT_TRUE(ConfiguredFontDirectories().desktop);
    EXPECT_EQ(getFontDirectories(), desktop);
    // Lasts until the end of this pass, so the next one starts with XDG_DATA_HOME unset again.
    // Index 2 is the first place after the two system directories.
    ScopedEnv set_data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(getFontDirectories()[2], "/data/fonts");
  }
}

}  // namespace
}  // namespace fontloop::gather
