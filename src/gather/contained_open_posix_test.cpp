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
// element is followed; what is no regular file is refused once open.
TEST(PosixOpenContained, LinksAndSpecialFiles) {
  TempTree tree;
  tree.File("Fonts/a.ttf", "a");
  tree.File("outside/x.ttf", "x");
  tree.File("secret.ttf", "s");
  tree.Link(tree.Path("outside/x.ttf"), "Fonts/linked.ttf");
  tree.Link(tree.Path("outside"), "Fonts/away");
  tree.Link(tree.Path("Fonts"), "FontsLink");
  ASSERT_EQ(::mkfifo(tree.Path("Fonts/pipe.ttf").c_str(), 0600), 0);
  tree.Dir("Fonts/d.ttf");
  ExpectOpens(
      {
          {tree.Path("Fonts/linked.ttf"), "x"},
          {tree.Path("FontsLink/a.ttf"), "a"},  // a link to the font directory itself leads inside
          {tree.Path("Fonts/away/x.ttf"), "", "not inside a font directory"},
          // Cleaned, this reads Fonts/secret.ttf; opened, it is outside/../secret.ttf.
          {tree.Path("Fonts/away/../secret.ttf"), "", "not inside a font directory"},
          {tree.Path("Fonts/pipe.ttf"), "", "not a regular file"},
          {tree.Path("Fonts/d.ttf"), "", "not a regular file"},
          {tree.Path("Fonts/missing.ttf"), "", "No such file or directory"},
      },
      {tree.Path("Fonts")});
}

}  // namespace
}  // namespace fontloop::gather
