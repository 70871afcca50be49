#include "gather/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/native_handle.h"
#include "base/test_descriptors_posix.h"
#include "base/limits.h"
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
  EXPECT_EQ(Reports(tree.Path("none"), tree.root() + "/"), std::vector<std::string>{"E none (not found)"});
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
  const std::vector<std::string> want = {"D f", "E f/a (refused)", "D f/b", "F f/b/y.ttf"};
  testing::AsUnprivileged([&] { return Reports(tree.Path("f"), tree.root() + "/") == want; });
}

// A folder whose listing cannot be opened for want of descriptors is not
// gone: its error says so, for a caller that must not pass it over.
TEST(Walk, AListingOutOfDescriptorsIsReportedAsSuch) {
  TempTree tree;
  tree.File("f/a.ttf");
  std::vector<std::string> reports;
  {
    const DescriptorsUsedUp used_up;
    reports = Reports(tree.Path("f"), tree.root() + "/");
  }
  EXPECT_EQ(reports, std::vector<std::string>{"E f (resources)"});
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

// Builds a chain of `depth` directories named `name` below `dir` with a file
// x.ttf at the bottom, through descriptors, so that no path grows long.
void MakeChain(const std::string& dir, std::size_t depth, const std::string& name = "d") {
  NativeHandle fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(fd);
  for (std::size_t i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(static_cast<int>(fd.get()), name.c_str(), 0755), 0);
    fd = NativeHandle(openat(static_cast<int>(fd.get()), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(fd);
  }
  const NativeHandle file(openat(static_cast<int>(fd.get()), "x.ttf", O_WRONLY | O_CREAT, 0644));
  ASSERT_TRUE(file);
}

struct Counts {
  int directories = 0;
  int files = 0;
  int errors = 0;
};

Counts CountWalk(const std::string& root) {
  Counts counts;
  Walk(root, [&](const std::string&, const EntryAttributes* attributes, const Error* error) {
    if (error != nullptr) {
      ++counts.errors;
    } else {
      ++(attributes->is_directory ? counts.directories : counts.files);
    }
    return WalkStep::kContinue;
  });
  return counts;
}

// The walk keeps its own stack, so the deepest tree it enters costs heap,
// not call stack; a folder deeper than that is reported and not entered.
TEST(Walk, GoesDownToItsDepthBoundAndNoFurther) {
  TempTree tree;
  tree.Dir("f/deepest");
  MakeChain(tree.Path("f/deepest"), limits::kMaxWalkDepth - 1);  // the file's folder at the bound
  tree.Dir("f/deeper");
  MakeChain(tree.Path("f/deeper"), limits::kMaxWalkDepth);  // one folder past it
  const Counts counts = CountWalk(tree.Path("f"));
  EXPECT_EQ(counts.files, 1);
  EXPECT_EQ(counts.errors, 1);
  EXPECT_EQ(counts.directories, 1 + 2 * static_cast<int>(limits::kMaxWalkDepth));
}

TEST(Walk, TooLongPathsAreReportedAndSkipped) {
  TempTree tree;
  tree.Dir("f/deep");
  MakeChain(tree.Path("f/deep"), 40, std::string(200, 'd'));  // paths longer than a path may be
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

// A folder reached again by another path (here a bind mount, as wine shows a
// link to a folder as the folder itself) is reported and not entered: a
// folder mounted inside itself is walked once, and so is one mounted twice.
// Runs in a child with mounts of its own; skipped where it may have none.
TEST(Walk, AFolderReachedAgainIsNotEntered) {
  TempTree tree;
  tree.File("f/a/x.ttf");
  tree.File("f/b.ttf");
  tree.File("shared/s.ttf");
  tree.Dir("f/a/loop");
  tree.Dir("f/one");
  tree.Dir("f/two");
  const std::vector<std::string> want = {
      "D f",     "D f/a",         "E f/a/loop (invalid)", "F f/a/x.ttf", "F f/b.ttf",
      "D f/one", "F f/one/s.ttf", "E f/two (invalid)"};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    const auto bind = [](const std::string& from, const std::string& to) {
      return mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
    if (!bind(tree.Path("f"), tree.Path("f/a/loop")) || !bind(tree.Path("shared"), tree.Path("f/one")) ||
        !bind(tree.Path("shared"), tree.Path("f/two"))) {
      _exit(77);
    }
    _exit(Reports(tree.Path("f"), tree.root() + "/") == want ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the walk's reports differ";
}

}  // namespace
}  // namespace fontloop::gather
