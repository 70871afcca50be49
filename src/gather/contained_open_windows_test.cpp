#include "gather/contained_open.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "gather/held_directory.h"
#include "gather/test_junction_windows.h"
#include "gather/test_tree.h"
#include "lib/wide.h"

namespace fontloop::gather {
namespace {

using testing::MakeJunction;
using testing::FirstBytes;
using testing::TempTree;

// What is opened decides, whatever the path's text says.
TEST(WindowsOpenContained, OpensOnlyWhatTheFontDirectoriesHold) {
  TempTree tree;
  tree.File("Fonts/a.ttf", "a");
  tree.File("Fonts/sub/b.ttf", "b");
  tree.File("outside/x.ttf", "x");
  tree.File("secret.ttf", "s");
  tree.Dir("Fonts/d.ttf");
  const std::vector<std::string> directories = {tree.Path("Fonts")};
  struct Case {
    std::string path;
    std::string content;  // empty: refused
  } cases[] = {
      {tree.Path("Fonts/a.ttf"), "a"},
      {tree.Path("fonts/SUB/b.ttf"), "b"},
      {tree.root() + "/Fonts\\sub/../a.ttf", "a"},
      {tree.Path("Fonts/../secret.ttf"), ""},
      {tree.Path("outside/x.ttf"), ""},
      {tree.Path("Fonts/d.ttf"), ""},
      {tree.Path("Fonts/missing.ttf"), ""},
  };
  for (const auto& c : cases) {
    const auto file = OpenContained(c.path, directories);
    EXPECT_EQ(file ? FirstBytes(*file) : "", c.content) << c.path << ": " << (file ? "" : file.error().message);
  }
  EXPECT_EQ(OpenContained(tree.Path("outside/x.ttf"), directories).error().message,
            "open " + tree.Path("outside/x.ttf") + ": not inside a font directory");
}

TEST(WindowsOpenContained, AJunctionOnTheWayOutIsRefused) {
  TempTree tree;
  tree.File("outside/x.ttf", "x");
  tree.Dir("Fonts");
  if (!MakeJunction(tree.Path("outside"), tree.Path("Fonts/j"))) {
    GTEST_SKIP() << "this file system makes no junctions (wine 8 cannot)";
  }
  EXPECT_FALSE(OpenContained(tree.Path("Fonts/j/x.ttf"), {tree.Path("Fonts")}).has_value());
}

// A font directory nested past MAX_PATH: its files open like any other
// (where the held directory lies is read differently under wine there).
TEST(WindowsOpenContained, DirectoriesPastMaxPathOpen) {
  TempTree tree;
  std::string deep = "Fonts";
  for (char level = 'a'; tree.Path(deep).size() <= 300; ++level) deep += "/" + std::string(50, level);
  tree.Dir(deep);
  tree.File(deep + "/deep.ttf", "deep");
  const auto file = OpenContained(tree.Path(deep + "/deep.ttf"), {tree.Path("Fonts")});
  ASSERT_TRUE(file.has_value()) << file.error().message;
  EXPECT_EQ(FirstBytes(*file), "deep");
}

// A held directory stays where it was checked: it cannot be renamed away
// and replaced by a junction meanwhile.
TEST(WindowsOpenContained, AHeldDirectoryCannotBeMovedAway) {
  TempTree tree;
  tree.File("Fonts/sub/b.ttf", "b");
  const auto held = HeldDirectory::Open(tree.Path("Fonts/sub"), "sub");
  ASSERT_TRUE(held.has_value()) << held.error().message;
  EXPECT_FALSE(MoveFileW(Widen(tree.Path("Fonts/sub")).c_str(), Widen(tree.Path("Fonts/away")).c_str()));
  const auto file = held->OpenFile("b.ttf", "b.ttf");
  ASSERT_TRUE(file.has_value()) << file.error().message;
  EXPECT_EQ(FirstBytes(*file), "b");
}

}  // namespace
}  // namespace fontloop::gather
