#include "gather/contained_open.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "gather/contained_open_cases.h"
#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::ExpectOpens;
using testing::TempTree;

// Links on the way out are caught, however the path reads; a link as the last
// element is followed, and serves what it leads to when that lies inside a
// font directory or is a font file; what is no regular file is refused once
// open.
TEST(PosixOpenContained, LinksAndSpecialFiles) {
  TempTree tree;
  tree.File("Fonts/a.ttf", "a");
  tree.File("Other/o.ttf", "o");
  tree.File("outside/x.ttf", "x");
  tree.File("outside/font.ttf", std::string("\0\1\0\0font", 8));
  tree.File("outside/font.otf", "OTTOfont");
  tree.File("outside/fonts.ttc", "ttcffonts");
  tree.File("outside/apple.ttf", "truefont");
  tree.File("outside/woff.ttf", "wOFFfont");
  tree.File("outside/short.ttf", "OTT");
  tree.File("secret.ttf", "s");
  tree.Link(tree.Path("outside/x.ttf"), "Fonts/linked.ttf");
  tree.Link("../outside/x.ttf", "Fonts/relative.ttf");
  tree.Link(tree.Path("Fonts/a.ttf"), "Fonts/inside.ttf");
  tree.Link(tree.Path("Other/o.ttf"), "Fonts/other.ttf");
  for (const char* font : {"font.ttf", "font.otf", "fonts.ttc", "apple.ttf", "woff.ttf", "short.ttf"}) {
    tree.Link(tree.Path(std::string("outside/") + font), std::string("Fonts/to-") + font);
  }
  tree.Link(tree.Path("Fonts/linked.ttf"), "Fonts/chain.ttf");
  tree.Link(tree.Path("outside"), "Fonts/away");
  tree.Link(tree.Path("Fonts"), "FontsLink");
  ASSERT_EQ(::mkfifo(tree.Path("Fonts/pipe.ttf").c_str(), 0600), 0);
  tree.Dir("Fonts/d.ttf");
  const std::string refused = "not inside a font directory";
  ExpectOpens(
      {
          {tree.Path("Fonts/linked.ttf"), "", refused},
          {tree.Path("Fonts/relative.ttf"), "", refused},
          {tree.Path("Fonts/chain.ttf"), "", refused},
          {tree.Path("Fonts/inside.ttf"), "a"},
          {tree.Path("Fonts/other.ttf"), "o"},
          {tree.Path("Fonts/to-font.ttf"), std::string("\0\1\0\0font", 8)},
          {tree.Path("Fonts/to-font.otf"), "OTTOfont"},
          {tree.Path("Fonts/to-fonts.ttc"), "ttcffonts"},
          {tree.Path("Fonts/to-apple.ttf"), "truefont"},
          {tree.Path("Fonts/to-woff.ttf"), "", refused},
          {tree.Path("Fonts/to-short.ttf"), "", refused},
          {tree.Path("FontsLink/a.ttf"), "a"},  // a link to the font directory itself leads inside
          {tree.Path("Fonts/away/x.ttf"), "", "not inside a font directory"},
          // Cleaned, this reads Fonts/secret.ttf; opened, it is outside/../secret.ttf:
          // no path with ".." is opened at all, not even one that stays inside.
          {tree.Path("Fonts/away/../secret.ttf"), "", "not a plain local path"},
          {tree.Path("Fonts/sub/../inside.ttf"), "", "not a plain local path"},
          {tree.Path("Fonts/pipe.ttf"), "", "not a regular file"},
          {tree.Path("Fonts/d.ttf"), "", "not a regular file"},
          {tree.Path("Fonts/missing.ttf"), "", "No such file or directory"},
      },
      {tree.Path("Fonts"), tree.Path("Other")});
}

}  // namespace
}  // namespace fontloop::gather
