#include "gather/contained_open.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::FirstBytes;
using testing::ScopedCwd;
using testing::TempTree;

// What is opened decides, whatever the path's text says: links on the way
// out are caught, a link as the last element is followed.
TEST(OpenContained, OpensOnlyWhatTheFontDirectoriesHold) {
  TempTree tree;
  tree.File("Fonts/a.ttf", "a");
  tree.File("Fonts/sub/b.ttf", "b");
  tree.File("outside/x.ttf", "x");
  tree.File("Other/o.ttf", "o");
  tree.File("secret.ttf", "s");
  tree.Link(tree.Path("outside/x.ttf"), "Fonts/linked.ttf");
  tree.Link(tree.Path("outside"), "Fonts/away");
  tree.Link(tree.Path("Fonts"), "FontsLink");
  ASSERT_EQ(::mkfifo(tree.Path("Fonts/pipe.ttf").c_str(), 0600), 0);
  const std::vector<std::string> directories = {tree.Path("Fonts"), tree.Path("Other")};

  struct Case {
    std::string path;
    std::string content_or_error;  // the content read, or the error's reason
  } cases[] = {
      {tree.Path("Fonts/a.ttf"), "a"},
      {tree.Path("Fonts/sub/b.ttf"), "b"},
      {tree.Path("Fonts/sub/../a.ttf"), "a"},
      {tree.Path("Other/o.ttf"), "o"},
      {tree.Path("Fonts/linked.ttf"), "x"},
      {tree.Path("FontsLink/a.ttf"), "a"},  // a link to the font directory itself leads inside
      {tree.Path("Fonts/away/x.ttf"), "not inside a font directory"},
      // Cleaned, this reads Fonts/secret.ttf; opened, it is outside/../secret.ttf.
      {tree.Path("Fonts/away/../secret.ttf"), "not inside a font directory"},
      {tree.Path("outside/x.ttf"), "not inside a font directory"},
      {tree.Path("Fonts/pipe.ttf"), "not a regular file"},
      {tree.Path("Fonts/sub"), "not a regular file"},
      {tree.Path("Fonts/missing.ttf"), "No such file or directory"},
      {tree.Path("Fonts/"), "not a file name"},
  };
  for (const auto& c : cases) {
    const auto file = OpenContained(c.path, directories);
    if (file) {
      EXPECT_EQ(FirstBytes(*file), c.content_or_error) << c.path;
    } else {
      EXPECT_EQ(file.error().message, "open " + c.path + ": " + c.content_or_error) << c.path;
    }
  }

  ScopedCwd cwd(tree.Path("Fonts"));
  EXPECT_TRUE(OpenContained("a.ttf", directories).has_value());
  EXPECT_FALSE(OpenContained("../outside/x.ttf", directories).has_value());
}

}  // namespace
}  // namespace fontloop::gather
