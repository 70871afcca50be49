// The font directories, the scan and the lookup on Windows paths: mixed
// separators, a drive-relative directory, share-style requests, junctions
// and names outside ASCII.
#include <gtest/gtest.h>

#include "gather/findfont.h"
#include "gather/fontdirs.h"
#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::FontEnv;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempTree;

TEST(WindowsFontDirectories, JoinedAndCleanedByTheWindowsRules) {
  struct Case {
    std::optional<std::string> windir, localappdata;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"C:\\Windows\\", "C:\\Users\\u\\AppData\\Local",
       {"C:\\Windows\\Fonts", "C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\Fonts"}},
      {"C:/Windows", "C:/Users/u/AppData/Local/", {"C:\\Windows\\Fonts", "C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\Fonts"}},
      {"C:", std::nullopt, {"C:Fonts", "Microsoft\\Windows\\Fonts"}},
      // Neither set: Windows has no other places, so both stay relative.
      {std::nullopt, std::nullopt, {"Fonts", "Microsoft\\Windows\\Fonts"}},
      {"", "\\\\server\\share\\u", {"Fonts", "\\\\server\\share\\u\\Microsoft\\Windows\\Fonts"}},
      {"C:\\W\xc3\xafndows", std::nullopt, {"C:\\W\xc3\xafndows\\Fonts", "Microsoft\\Windows\\Fonts"}},
  };
  for (const auto& c : cases) {
    ScopedEnv windir("windir", c.windir);
    ScopedEnv local("localappdata", c.localappdata);
    EXPECT_EQ(getFontDirectories(), c.want) << c.windir.value_or("<unset>");
  }
}

class WindowsFindTest : public ::testing::Test {
 protected:
  TempTree tree;
  FontEnv env{tree};
  std::string Sys(const std::string& relative) const { return env.system_dir + "\\" + relative; }
};

TEST_F(WindowsFindTest, ListedPathsUseBackslashesWhateverTheVariablesUse) {
  tree.File("win/Fonts/sub/a.ttf");
  std::string mixed = tree.Path("win");
  mixed[mixed.rfind('\\')] = '/';
  ScopedEnv windir("windir", mixed + "/");
  EXPECT_EQ(List(), std::vector<std::string>{Sys("sub\\a.ttf")});
}

TEST_F(WindowsFindTest, APathWithMixedSeparatorsInsideIsTakenAsItStands) {
  tree.File("win/Fonts/sub/arial.ttf");
  tree.File("win/Fonts/arial.ttf");
  std::string mixed = Sys("sub/arial.ttf");
  mixed[2] = '/';  // right after the drive
  EXPECT_EQ(Find(mixed), mixed);
  // Outside the font directories only the base name counts.
  tree.File("outside/arial.ttf");
  EXPECT_EQ(Find(tree.root() + "/outside\\ARIAL.TTF"), Sys("arial.ttf"));
}

// A windir of a bare drive gives the drive-relative "C:Fonts", which Windows
// reads against a working directory of that drive that the service may not
// know: it is never opened, so it lists nothing and serves nothing.
TEST_F(WindowsFindTest, ADriveRelativeFontDirectoryIsNeverRead) {
  tree.File("Fonts/a.ttf");
  ScopedCwd cwd(tree.root());
  const std::string drive = tree.root().substr(0, 2);
  ScopedEnv windir("windir", drive);
  EXPECT_EQ(getFontDirectories()[0], drive + "Fonts");
  EXPECT_EQ(List(), std::vector<std::string>{});
  EXPECT_FALSE(Find(drive + "Fonts\\a.ttf").has_value());
  EXPECT_FALSE(Find("A.TTF").has_value());
}

TEST_F(WindowsFindTest, ShareStyleRequestsComeDownToTheirBaseName) {
  tree.File("win/Fonts/arial.ttf");
  EXPECT_EQ(Find("\\\\server\\share\\Fonts\\arial.ttf"), Sys("arial.ttf"));
  EXPECT_EQ(Find("//server/share/arial.ttf"), Sys("arial.ttf"));
  const auto share_only = Find("\\\\server\\share");
  ASSERT_FALSE(share_only.has_value());
  EXPECT_EQ(share_only.error().message, "cannot find font '\\' in user or system directories");
}

TEST_F(WindowsFindTest, NonAsciiNamesAreListedAndFoundRegardlessOfCase) {
  const std::string name = "Schrift-\xc3\xa4\xe5\xad\x97.ttf";           // Schrift-ä字.ttf
  const std::string upper = "SCHRIFT-\xc3\x84\xe5\xad\x97.TTF";          // SCHRIFT-Ä字.TTF
  tree.File("win/Fonts/" + name, "bytes");
  EXPECT_EQ(List(), std::vector<std::string>{Sys(name)});
  EXPECT_EQ(Find(upper), Sys(name));
  EXPECT_EQ(Find(Sys(name)), Sys(name));
}

TEST_F(WindowsFindTest, JunctionsInAFontDirectoryAreNotEntered) {
  tree.File("outside/hidden.ttf");
  tree.Dir("win/Fonts");
  tree.File("win/Fonts/a.ttf");
  // Junctions are made by path_windows_test's helper; a directory link
  // stands in for one here, and the walk treats both alike.
  try {
    tree.Link(tree.Path("outside"), "win/Fonts/away");
  } catch (const std::exception&) {
    GTEST_SKIP() << "this file system makes no directory links (wine 8 cannot)";
  }
  EXPECT_EQ(List(), std::vector<std::string>{Sys("a.ttf")});
  EXPECT_FALSE(Find("hidden.ttf").has_value());
  // Through the link the file exists, but it lies outside: only its base
  // name is searched, and that matches nothing inside.
  EXPECT_FALSE(Find(Sys("away\\hidden.ttf")).has_value());
}

}  // namespace
}  // namespace fontloop::gather
