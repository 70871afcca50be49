#include "gather/lockfile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::ScopedCwd;
using testing::TempTree;

std::string Content(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WindowsLockFile, HeldWithoutDeleteSharingAndReplacedOnceFree) {
  TempTree tree;
  ScopedCwd cwd(tree.root());
  tree.File("plop.lock", "999999");  // a dead owner's
  const std::string pid = std::to_string(GetCurrentProcessId());
  {
    auto held = CreateLockFile("plop.lock");
    ASSERT_TRUE(held.has_value()) << held.error().message;
    EXPECT_EQ(Content(tree.Path("plop.lock")), pid);
    // Others may read the held file, but not remove it: a second taker fails.
    auto second = CreateLockFile("plop.lock");
    EXPECT_FALSE(second.has_value());
    EXPECT_EQ(Content(tree.Path("plop.lock")), pid);
    const DWORD attributes = GetFileAttributesW(std::filesystem::path(tree.Path("plop.lock")).c_str());
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  }
  // Released, the file stays, and the next taker replaces it.
  EXPECT_EQ(Content(tree.Path("plop.lock")), pid);
  EXPECT_TRUE(CreateLockFile("plop.lock").has_value());
}

// While its holder lives, the file can be neither removed nor renamed nor
// moved away, so no second taker gets in.
TEST(WindowsLockFile, AHeldLockCannotBeRemovedOrRenamed) {
  TempTree tree;
  ScopedCwd cwd(tree.root());
  tree.Dir("elsewhere");
  const std::wstring lock = std::filesystem::path(tree.Path("plop.lock")).wstring();
  auto held = CreateLockFile("plop.lock");
  ASSERT_TRUE(held.has_value()) << held.error().message;
  EXPECT_FALSE(DeleteFileW(lock.c_str()));
  EXPECT_FALSE(MoveFileW(lock.c_str(), std::filesystem::path(tree.Path("plop.old")).c_str()));
  EXPECT_FALSE(MoveFileW(lock.c_str(), std::filesystem::path(tree.Path("elsewhere/plop.lock")).c_str()));
  EXPECT_FALSE(CreateLockFile("plop.lock").has_value());
  EXPECT_EQ(Content(tree.Path("plop.lock")), std::to_string(GetCurrentProcessId()));
}

// What holds the name and can be deleted gives way: an empty folder too.
TEST(WindowsLockFile, AnEmptyFolderGivesWay) {
  TempTree tree;
  ScopedCwd cwd(tree.root());
  tree.Dir("plop.lock");
  auto held = CreateLockFile("plop.lock");
  ASSERT_TRUE(held.has_value()) << held.error().message;
  EXPECT_EQ(Content(tree.Path("plop.lock")), std::to_string(GetCurrentProcessId()));
  tree.File("full/plop.lock/inside");
  EXPECT_FALSE(CreateLockFile(tree.Path("full/plop.lock")).has_value());
}

// A read-only left-over can be deleted by hand, so it never blocks a start.
TEST(WindowsLockFile, AReadOnlyLeftOverGivesWay) {
  TempTree tree;
  ScopedCwd cwd(tree.root());
  tree.File("plop.lock", "999999");
  const std::wstring name = std::filesystem::path(tree.Path("plop.lock")).wstring();
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
  auto held = CreateLockFile("plop.lock");
  ASSERT_TRUE(held.has_value()) << held.error().message;
  EXPECT_EQ(Content(tree.Path("plop.lock")), std::to_string(GetCurrentProcessId()));
  EXPECT_EQ(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(WindowsLockFile, UnwritableDirectoryFails) {
  TempTree tree;
  EXPECT_FALSE(CreateLockFile(tree.Path("missing/plop.lock")).has_value());
}

}  // namespace
}  // namespace fontloop::gather
