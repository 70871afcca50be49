#include "gather/contained_open.h"

#include <gtest/gtest.h>

#include "gather/contained_open_cases.h"
#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::ExpectOpens;
using testing::ScopedCwd;
using testing::TempTree;

// What the platforms share; links, FIFOs and junctions are in the platform
// files.
TEST(OpenContained, OpensOnlyWhatTheFontDirectoriesHold) {
  TempTree tree;
  tree.File("Fonts/a.ttf", "a");
  tree.File("Fonts/sub/b.ttf", "b");
  tree.File("Other/o.ttf", "o");
  tree.File("outside/x.ttf", "x");
  tree.File("secret.ttf", "s");
  tree.Dir("Fonts/d.ttf");
  const std::vector<std::string> directories = {tree.Path("Fonts"), tree.Path("Other")};
  ExpectOpens(
      {
          {tree.Path("Fonts/a.ttf"), "a"},
          {tree.Path("Fonts/sub/b.ttf"), "b"},
          {tree.Path("Other/o.ttf"), "o"},
          {tree.Path("outside/x.ttf"), "", "not inside a font directory"},
          {tree.Path("Fonts/../secret.ttf"), ""},  // refused by its form on POSIX, by its place on Windows
          {tree.Path("Fonts/d.ttf"), ""},
          {tree.Path("Fonts/missing.ttf"), ""},
          {tree.Path("Fonts/"), "", "not a file name"},
      },
      directories);

  ScopedCwd cwd(tree.Path("Fonts"));
  ExpectOpens({{"a.ttf", "a"}, {"../outside/x.ttf", ""}}, directories);
}

}  // namespace
}  // namespace fontloop::gather
