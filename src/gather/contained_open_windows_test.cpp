#include "gather/contained_open.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/wide.h"
#include "gather/contained_open_cases.h"
#include "gather/held_directory.h"
#include "gather/test_junction_windows.h"
#include "gather/test_tree.h"
#include "gather/test_unix_link_windows.h"

namespace fontloop::gather {
namespace {

using testing::ExpectOpens;
using testing::FirstBytes;
using testing::MakeJunction;
using testing::UnixLinks;
using testing::TempTree;

// Letter case and either separator, as Windows takes them.
TEST(WindowsOpenContained, CaseAndSeparatorsAsWindowsTakesThem) {
  TempTree tree;
  tree.File("Fonts/sub/b.ttf", "b");
  // ".." is lexical on Windows: the system cleans the path before it opens it.
  ExpectOpens({{tree.Path("fonts/SUB/B.TTF"), "b"},
               {tree.root() + "/Fonts\\sub/b.ttf", "b"},
               {tree.Path("Fonts/sub/../sub/b.ttf"), "b"}},
              {tree.Path("Fonts")});
}

TEST(WindowsOpenContained, AJunctionOnTheWayOutIsRefused) {
  TempTree tree;
  tree.File("outside/x.ttf", "x");
  tree.Dir("Fonts");
  if (!MakeJunction(tree.Path("outside"), tree.Path("Fonts/j"))) {
    GTEST_SKIP() << "this file system makes no junctions (wine 8 cannot)";
  }
  ExpectOpens({{tree.Path("Fonts/j/x.ttf"), "", "not inside a font directory"}}, {tree.Path("Fonts")});
}

// Wine shows Unix links as the plain files and folders they lead to, and
// follows them when it opens them: where the open file and its folder really
// are decides. A link serves a font file from anywhere, nothing else from
// outside; files in a folder reached through a link to elsewhere are
// neither served nor listed.
TEST(WindowsOpenContained, WhatWineShowsInPlaceOfLinksIsCheckedWhereItIs) {
  TempTree tree;
  tree.File("Fonts/a.ttf", "a");
  tree.File("outside/secret", "top secret");
  tree.File("outside/font.ttf", "OTTOfont");
  tree.File("outside/x.ttf", "x");
  UnixLinks links;
  if (!links.Make(tree.Path("outside/secret"), tree.Path("Fonts/secret.ttf")) ||
      !links.Make(tree.Path("outside/font.ttf"), tree.Path("Fonts/font.ttf")) ||
      !links.Make(tree.Path("outside"), tree.Path("Fonts/away"))) {
    GTEST_SKIP() << "not under wine: no link shows as a plain file";
  }
  const std::string refused = "not inside a font directory";
  ExpectOpens(
      {
          {tree.Path("Fonts/secret.ttf"), "", refused},
          {tree.Path("Fonts/font.ttf"), "OTTOfont"},
          {tree.Path("Fonts/away/x.ttf"), "", refused},
          {tree.Path("Fonts/away/font.ttf"), "", refused},
          {tree.Path("Fonts/a.ttf"), "a"},
      },
      {tree.Path("Fonts")});
}

// A font directory nested past MAX_PATH: its files open like any other
// (where the held directory lies is read differently under wine there).
TEST(WindowsOpenContained, DirectoriesPastMaxPathOpen) {
  TempTree tree;
  std::string deep = "Fonts";
  for (char level = 'a'; tree.Path(deep).size() <= 300; ++level) deep += "/" + std::string(50, level);
  tree.Dir(deep);
  tree.File(deep + "/deep.ttf", "deep");
  ExpectOpens({{tree.Path(deep + "/deep.ttf"), "deep"}}, {tree.Path("Fonts")});
}

// A user may move or delete a folder the service holds; what it opens
// through the held folder is that folder's own entry, not whatever took its
// old name meanwhile.
TEST(WindowsOpenContained, AHeldDirectoryMayBeMovedAndStillOpensItsOwnEntries) {
  TempTree tree;
  tree.File("Fonts/sub/b.ttf", "b");
  const auto held = HeldDirectory::Open(tree.Path("Fonts/sub"), "sub");
  ASSERT_TRUE(held.has_value()) << held.error().message;
  ASSERT_TRUE(MoveFileW(Widen(tree.Path("Fonts/sub")).c_str(), Widen(tree.Path("Fonts/away")).c_str()))
      << GetLastError();
  tree.File("Fonts/sub/b.ttf", "new");
  const auto opened = held->OpenFile("b.ttf", "b.ttf");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(FirstBytes(opened->file), "b");
}

// Deleting or replacing (copying another over it, as Explorer's "Replace"
// does) a font file that the service holds open succeeds at once, as
// Windows users expect of a file no program is editing.
TEST(WindowsOpenContained, AnOpenFontCanBeDeletedAndReplaced) {
  TempTree tree;
  tree.File("Fonts/a.ttf", "a");
  tree.File("Fonts/b.ttf", "b");
  tree.File("new.ttf", "new");
  const auto a = OpenContained(tree.Path("Fonts/a.ttf"), {tree.Path("Fonts")});
  const auto b = File::OpenForRead(tree.Path("Fonts/b.ttf"));
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  EXPECT_TRUE(DeleteFileW(Widen(tree.Path("Fonts/a.ttf")).c_str())) << GetLastError();
  EXPECT_TRUE(CopyFileW(Widen(tree.Path("new.ttf")).c_str(), Widen(tree.Path("Fonts/b.ttf")).c_str(), FALSE))
      << GetLastError();
  EXPECT_EQ(FirstBytes(*a), "a");  // a deleted file reads on
  EXPECT_EQ(FirstBytes(*b), "new");  // a replaced one reads what it holds now
}

}  // namespace
}  // namespace fontloop::gather
