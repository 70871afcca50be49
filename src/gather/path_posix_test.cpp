/*
 * Checks the POSIX path rules in two ways. Tables of input and expected result cover the functions
 * that work on text alone, and each failure prints the text it concerns. Absolute and
 * ResolvesBelow depend on the system, so their tests build real files and links in a TempTree, and
 * some move the working directory into it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "gather/path.h"
#include "gather/test_tree.h"

namespace fontloop::gather::path {
namespace {

using testing::TempTree;

TEST(PosixPath, Clean) {
  // ".." takes away the element before it, if there is one: in "a/../../b" the first removes "a"
  // and the second has nothing left to remove, so it stays and gives "../b". At the root it is
  // dropped instead, as nothing lies above "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},           {"a/b", "a/b"},         {"a//b/", "a/b"},   {"./a/./b/.", "a/b"},
      {"a/../b", "b"},     {"a/..", "."},          {"../../a", "../../a"},
      {"a/../../b", "../b"}, {"/../a", "/a"},      {"/", "/"},         {"//", "/"},
      {"/a/b/../../..", "/"}, {"a\\b", "a\\b"},    // "\" is a letter here
      {"C:/Windows/", "C:/Windows"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(PosixPath, Join) {
  struct Case {
    // The list only refers to its array of elements. That array lives as long as `cases` because
    // the braces initialize the aggregate directly; a Case copied out of this test would refer to
    // an array that is gone.
    std::initializer_list<std::string_view> elements;
    std::string want;
  };
  // The rows fix what empty elements do: they vanish at the front and in the middle, and a list of
  // nothing else gives "" rather than ".". "/win/" shows that the doubled slash of the raw join is
  // cleaned away.
  const Case cases[] = {
      {{"", "Fonts"}, "Fonts"},
      {{"", "Microsoft", "Windows", "Fonts"}, "Microsoft/Windows/Fonts"},
      {{"/win/", "Fonts"}, "/win/Fonts"},
      {{"/", "Fonts"}, "/Fonts"},
      {{"", ""}, ""},
      {{"a", "", "b"}, "a/b"},
      {{"/w/x/..", "Fonts"}, "/w/Fonts"},
  };
  for (const auto& c : cases) EXPECT_EQ(Join(c.elements), c.want) << c.want;
}

TEST(PosixPath, ChildAndLastElement) {
  EXPECT_EQ(Child("/a/b", "x.ttf"), "/a/b/x.ttf");
  EXPECT_EQ(Child("/", "x.ttf"), "/x.ttf");
  // A backslash is an ordinary character of a POSIX name, so it neither separates nor changes.
  EXPECT_EQ(Child("Fonts", "a\\b.ttf"), "Fonts/a\\b.ttf");
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b.ttf", "b.ttf"}, {"Fonts", "Fonts"}, {"/a/Fonts/", "Fonts"}, {"/", "/"}, {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(LastElement(in), want) << in;
}

TEST(PosixPath, IsLexicallyBelowTellsCasesApart) {
  const struct {
    std::string path, directory;
    bool want;
  } cases[] = {
      {"/w/Fonts/a.ttf", "/w/Fonts", true},
      {"/w/Fonts/sub/a.ttf", "/w/Fonts", true},
      {"/w/fonts/a.ttf", "/w/Fonts", false},  // another directory here
      {"/w/FontsX/a.ttf", "/w/Fonts", false},
      {"/w/Fonts", "/w/Fonts", false},
      {"/a.ttf", "/", true},
      {"/a.ttf", "", false},
  };
  // The "/w/FontsX" row guards against a bare prefix test, and the row with equal paths shows that
  // a directory is not below itself. An empty directory holds nothing, while "/" holds every other
  // absolute path.
  for (const auto& c : cases) EXPECT_EQ(IsLexicallyBelow(c.path, c.directory), c.want) << c.path;
}

TEST(PosixPath, AbsoluteTakesTheWorkingDirectory) {
  TempTree tree;
  // Declared after the tree, so it is destroyed first, while the directory still exists.
  testing::ScopedCwd cwd(tree.root());
  // getcwd reports the directory with its links resolved, so this equality needs tree.root() to be
  // spelled that way too.
  EXPECT_EQ(Absolute("Fonts/../Fonts/a.ttf"), tree.root() + "/Fonts/a.ttf");
  EXPECT_EQ(Absolute("/x/./y/"), "/x/y");
}

// ".." is the one element the system reads after following the links before
// it (sub/.. is where a link sub leads, then up), so no path that holds one
// is handed to the system by the lookup; "." and runs of "/" are harmless.
TEST(PosixPath, IsPlainRefusesDotDotAndNul) {
  // The last row passes its length because a string built from the literal alone would stop at the
  // NUL and become "/a", which is plain.
  const std::pair<std::string, bool> cases[] = {
      {"/usr/share/fonts/a.ttf", true}, {"Fonts/a.ttf", true},   {"./a.ttf", true},
      {"/srv//fonts/./a.ttf", true},    {"/a/.../b.ttf", true},  {"a..b.ttf", true},
      {"..", false},                    {"../a.ttf", false},     {"/fonts/sub/../a.ttf", false},
      {"/fonts/..", false},             {"", false},             {std::string("/a\0b.ttf", 7), false},
  };
  for (const auto& [path, plain] : cases) EXPECT_EQ(IsPlain(path), plain) << path;
}

TEST(PosixPath, ResolvesBelowFollowsLinksOnTheWay) {
  TempTree tree;
  tree.File("Fonts/a.ttf");
  tree.File("Fonts/sub/b.ttf");
  tree.File("outside/c.ttf");
  tree.File("d.ttf");
  // The two links differ in place: "away" is a directory on the way to a file, while "Fonts/c.ttf"
  // is itself the last element. The table expects opposite answers for them.
  tree.Link(tree.Path("outside"), "Fonts/away");
  tree.Link(tree.Path("outside/c.ttf"), "Fonts/c.ttf");
  const std::string fonts = tree.Path("Fonts");
  // No file Fonts/sub/a.ttf is made, yet its row expects true: the answer depends on where the
  // holding directory leads, not on whether the entry exists. The last row gives its length so
  // that the text after the NUL is part of the path.
  const struct {
    std::string path;
    bool want;
  } cases[] = {
      {fonts + "/a.ttf", true},
      {fonts + "/sub/b.ttf", true},
      {fonts + "/./sub/a.ttf", true},
      {fonts + "/sub/../a.ttf", false},         // no ".." at all: see IsPlain
      {fonts + "/c.ttf", true},                 // the entry itself may be a link
      {fonts + "/away/c.ttf", false},           // a link on the way leads out
      {fonts + "/away/../d.ttf", false},        // cleans to Fonts/d.ttf, opens outside/../d.ttf
      {tree.Path("outside/c.ttf"), false},
      {tree.Path("Fonts/../d.ttf"), false},
      {fonts, false},
      {fonts + "/", false},
      {fonts + std::string("/a.ttf\0/x", 9), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvesBelow(c.path, fonts), c.want) << c.path;
}

TEST(PosixPath, ResolvesBelowAcceptsRelativeNames) {
  TempTree tree;
  tree.File("Fonts/a.ttf");
  testing::ScopedCwd cwd(tree.Path("Fonts"));
  // Both arguments may be relative, and each is taken from the working directory, here Fonts.
  // "Other" is not created, so nothing can lie below it.
  EXPECT_TRUE(ResolvesBelow("a.ttf", tree.Path("Fonts")));
  EXPECT_TRUE(ResolvesBelow("./a.ttf", "."));
  EXPECT_FALSE(ResolvesBelow("a.ttf", tree.Path("Other")));
}

}  // namespace
}  // namespace fontloop::gather::path
