// The platform path rules and the walk on Windows: separators of both kinds,
// drives, links and junctions, names outside ASCII.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/wide.h"
#include "base/win_handle.h"
#include "gather/directory.h"
#include "gather/path.h"
#include "gather/test_junction_windows.h"
#include "gather/test_tree.h"
#include "gather/test_unix_link_windows.h"
#include "gather/walk.h"

namespace fontloop::gather {
namespace {

using testing::MakeJunction;
using testing::UnixLinks;
using testing::ScopedCwd;
using testing::TempTree;

std::vector<std::string> Reports(const std::string& root, const std::string& strip) {
  return testing::WalkReports(root, strip, '\\');
}

TEST(WindowsPlatformPath, ChildAndLastElement) {
  EXPECT_EQ(path::Child("C:\\Windows\\Fonts", "a.ttf"), "C:\\Windows\\Fonts\\a.ttf");
  EXPECT_EQ(path::Child("C:\\", "a.ttf"), "C:\\a.ttf");
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Windows\\Fonts", "Fonts"}, {"C:/Windows/Fonts/", "Fonts"}, {"C:\\", "\\"},
      {"C:Fonts", "Fonts"},            {"\\\\host\\share\\a.ttf", "a.ttf"}, {"Fonts", "Fonts"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(path::LastElement(in), want) << in;
}

TEST(WindowsPlatformPath, AbsoluteTakesTheWorkingDirectoryAndItsDrive) {
  TempTree tree;
  ScopedCwd cwd(tree.root());
  const std::string drive = tree.root().substr(0, 2);
  EXPECT_EQ(path::Absolute("Fonts/../Fonts\\a.ttf"), tree.root() + "\\Fonts\\a.ttf");
  // Drive-relative: the working directory of that drive, here the current one.
  EXPECT_EQ(path::Absolute(drive + "Fonts"), tree.root() + "\\Fonts");
  EXPECT_EQ(path::Absolute("\\x/y"), drive + "\\x\\y");
}

TEST(WindowsPlatformPath, BelowIgnoresCaseAndMixedSeparators) {
  EXPECT_TRUE(path::IsLexicallyBelow("C:\\WINDOWS\\fonts\\a.ttf", "C:\\Windows\\Fonts"));
  EXPECT_FALSE(path::IsLexicallyBelow("C:\\Windows\\FontsX\\a.ttf", "C:\\Windows\\Fonts"));
  TempTree tree;
  tree.File("Fonts/sub/a.ttf");
  const std::string mixed = tree.root() + "/Fonts\\sub/a.ttf";
  EXPECT_TRUE(path::ResolvesBelow(mixed, tree.Path("Fonts")));
  EXPECT_FALSE(path::ResolvesBelow(mixed, tree.Path("Fonts/other")));
}

TEST(WindowsPlatformPath, AJunctionOnTheWayLeadsOutside) {
  TempTree tree;
  tree.File("outside/x.ttf");
  tree.Dir("Fonts");
  if (!MakeJunction(tree.Path("outside"), tree.Path("Fonts/j"))) GTEST_SKIP() << "this file system makes no junctions (wine 8 cannot)";
  EXPECT_TRUE(IsExistingNonDirectory(tree.Path("Fonts/j/x.ttf")));
  EXPECT_FALSE(path::ResolvesBelow(tree.Path("Fonts/j/x.ttf"), tree.Path("Fonts")));
}

// Byte order of the UTF-8 names, which is code point order: U+FF5A comes
// before U+1F600, though UTF-16 (D83D DE00) would put it after.
TEST(WindowsWalk, DepthFirstInUtf8ByteOrder) {
  TempTree tree;
  tree.File("f/b.ttf");
  tree.File("f/A/z.ttf");
  tree.File("f/C.ttf");
  tree.File("f/\xc3\xa9.ttf");
  tree.File("f/\xef\xbd\x9a.ttf");
  tree.File("f/\xf0\x9f\x98\x80.ttf");
  const std::vector<std::string> want = {
      "D f", "D f\\A", "F f\\A\\z.ttf", "F f\\C.ttf", "F f\\b.ttf",
      "F f\\\xc3\xa9.ttf", "F f\\\xef\xbd\x9a.ttf", "F f\\\xf0\x9f\x98\x80.ttf"};
  EXPECT_EQ(Reports(tree.Path("f"), tree.root() + "\\"), want);
}

TEST(WindowsWalk, JunctionsAndLinksAreReportedAndNeverEntered) {
  TempTree tree;
  tree.File("elsewhere/hidden.ttf");
  tree.File("f/a.ttf");
  if (!MakeJunction(tree.Path("elsewhere"), tree.Path("f/j.ttf"))) GTEST_SKIP() << "this file system makes no junctions (wine 8 cannot)";
  EXPECT_EQ(ReadEntryKind(tree.Path("f/j.ttf")), EntryKind::kOther);
  EXPECT_FALSE(ReadDirectory(tree.Path("f/j.ttf")).has_value());
  const std::vector<std::string> want = {"D f", "F f\\a.ttf", "F f\\j.ttf"};
  EXPECT_EQ(Reports(tree.Path("f"), tree.root() + "\\"), want);
  // A root that is a junction yields only itself.
  EXPECT_EQ(Reports(tree.Path("f/j.ttf"), tree.root() + "\\"), std::vector<std::string>{"F f\\j.ttf"});
}

// Wine shows a Unix link to a folder as the folder itself, so the walk
// enters it; two links that loop back are still walked once each, by the
// folders' identity, and the list ends.
TEST(WindowsWalk, FoldersReachedAgainThroughLinksAreNotEntered) {
  TempTree tree;
  tree.File("f/a/x.ttf");
  tree.File("f/b.ttf");
  UnixLinks links;
  if (!links.Make(tree.Path("f"), tree.Path("f/a/loop")) || !links.Make(tree.Path("f/a"), tree.Path("f/back"))) {
    GTEST_SKIP() << "not under wine: no link shows as a plain folder";
  }
  const std::vector<std::string> want = {"D f", "D f\\a", "E f\\a\\loop (invalid)", "F f\\a\\x.ttf", "F f\\b.ttf",
                                         "E f\\back (invalid)"};
  EXPECT_EQ(Reports(tree.Path("f"), tree.root() + "\\"), want);
}

TEST(WindowsWalk, MissingRootIsOneError) {
  TempTree tree;
  EXPECT_EQ(Reports(tree.Path("none"), tree.root() + "\\"), std::vector<std::string>{"E none (not found)"});
}

}  // namespace
}  // namespace fontloop::gather
