#include "gather/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::TempTree;

std::vector<std::string> Reports(const std::string& root, const std::string& strip) {
  return testing::WalkReports(root, strip, '/');
}

TEST(Walk, DepthFirstInByteOrder) {
  TempTree tree;
  tree.File("f/b.ttf");
  tree.File("f/a.ttf");
  tree.File("f/A/z.ttf");
  tree.File("f/B.ttf");
  tree.File("f/\xc3\xa9.ttf");  // é sorts after every ASCII name
  tree.Dir("f/old.ttf");
  tree.File("f/old.ttf/in.ttf");
  const std::vector<std::string> want = {
      "D f", "D f/A", "F f/A/z.ttf", "F f/B.ttf", "F f/a.ttf", "F f/b.ttf",
      "D f/old.ttf", "F f/old.ttf/in.ttf", "F f/\xc3\xa9.ttf"};
  EXPECT_EQ(Reports(tree.Path("f"), tree.root() + "/"), want);
}

TEST(Walk, LinksAreReportedAndNeverEntered) {
  TempTree tree;
  tree.File("elsewhere/inside.ttf");
  tree.File("f/real.ttf");
  tree.Link(tree.Path("elsewhere"), "f/dirlink");
  tree.Link(tree.Path("f/real.ttf"), "f/x.ttf");
  tree.Link(tree.Path("missing"), "f/dangling.ttf");
  tree.Link(tree.Path("f"), "f/loop");
  const std::vector<std::string> want = {"D f", "F f/dangling.ttf", "F f/dirlink", "F f/loop",
                                         "F f/real.ttf", "F f/x.ttf"};
  EXPECT_EQ(Reports(tree.Path("f"), tree.root() + "/"), want);
}

TEST(Walk, RootThatIsALinkYieldsOnlyItself) {
  TempTree tree;
  tree.File("real/a.ttf");
  tree.Link(tree.Path("real"), "Fonts");
  EXPECT_EQ(Reports(tree.Path("Fonts"), tree.root() + "/"), std::vector<std::string>{"F Fonts"});
}

TEST(Walk, MissingRootIsOneError) {
  TempTree tree;
  EXPECT_EQ(Reports(tree.Path("none"), tree.root() + "/"), std::vector<std::string>{"E none"});
}

TEST(Walk, RootKeepsItsGivenFormChildrenAreClean) {
  TempTree tree;
  tree.File("f/a.ttf");
  const std::vector<std::string> want = {"D f/./", "F f/a.ttf"};
  EXPECT_EQ(Reports(tree.Path("f/./"), tree.root() + "/"), want);
  Walk(tree.Path("f/./"), [](const std::string&, const EntryAttributes* attributes, const Error*) {
    EXPECT_EQ(attributes->name, attributes->is_directory ? "f" : "a.ttf");
    return WalkStep::kContinue;
  });
}

TEST(Walk, UnreadableDirectoryIsSkippedWithItsContent) {
  TempTree tree;
  tree.File("f/a/x.ttf");
  tree.File("f/b/y.ttf");
  ASSERT_EQ(chmod(tree.Path("f/a").c_str(), 0), 0);
  // Reported as a directory with its reading error, then nothing inside.
  const std::vector<std::string> want = {"D f", "E f/a", "D f/b", "F f/b/y.ttf"};
  testing::AsUnprivileged([&] { return Reports(tree.Path("f"), tree.root() + "/") == want; });
}

TEST(Walk, VisitorCanEndTheWalk) {
  TempTree tree;
  tree.File("f/a.ttf");
  tree.File("f/b.ttf");
  tree.File("f/c.ttf");
  std::vector<std::string> seen;
  Walk(tree.Path("f"), [&](const std::string& path, const EntryAttributes*, const Error*) {
    seen.push_back(path);
    return path.ends_with("b.ttf") ? WalkStep::kStop : WalkStep::kContinue;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{tree.Path("f"), tree.Path("f/a.ttf"), tree.Path("f/b.ttf")}));
}

// Builds a chain of `depth` directories named "d" below `dir` with a file
// x.ttf at the bottom, through descriptors, so that no path grows long.
void MakeChain(const std::string& dir, int depth) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = openat(fd, "x.ttf", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);
}

TEST(Walk, DeepTreesNeedNoDeepCallStack) {
  TempTree tree;
  tree.Dir("f");
  MakeChain(tree.Path("f"), 1500);  // paths up to 3000 bytes
  int files = 0;
  int directories = 0;
  Walk(tree.Path("f"), [&](const std::string&, const EntryAttributes* attributes, const Error* error) {
    EXPECT_EQ(error, nullptr);
    if (attributes != nullptr) ++(attributes->is_directory ? directories : files);
    return WalkStep::kContinue;
  });
  EXPECT_EQ(directories, 1501);
  EXPECT_EQ(files, 1);
}

TEST(Walk, TooLongPathsAreReportedAndSkipped) {
  TempTree tree;
  tree.Dir("f/deep");
  MakeChain(tree.Path("f/deep"), 2500);  // deeper than a path may be long
  tree.File("f/z.ttf");
  int errors = 0;
  bool saw_sibling = false;
  Walk(tree.Path("f"), [&](const std::string& path, const EntryAttributes*, const Error* error) {
    if (error != nullptr) ++errors;
    if (path == tree.Path("f/z.ttf")) saw_sibling = true;
    return WalkStep::kContinue;
  });
  EXPECT_GE(errors, 1);
  EXPECT_TRUE(saw_sibling);
}

}  // namespace
}  // namespace fontloop::gather
