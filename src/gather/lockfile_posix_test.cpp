#include "gather/lockfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::AsUnprivileged;
using testing::TempTree;
namespace fs = std::filesystem;

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whatever a dead instance, another user or anyone else left under the name,
// as long as this user may delete it, the start goes on: nothing is
// followed, nothing blocks, and the name ends up as a fresh regular file.
TEST(PosixLockFile, AnyLeftOverThatCanBeDeletedGivesWay) {
  TempTree tree;
  const std::string lock = tree.Path("plop.lock");
  const std::string target = tree.Path("target");
  struct Case {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"a dead instance's file", [&] { tree.File("plop.lock", "999999"); }},
      {"a file only its owner may read", [&] {
         tree.File("plop.lock", "999999");
         fs::permissions(lock, fs::perms::owner_read);
       }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
      {"a dangling link", [&] { tree.Link(target, "plop.lock"); }},
      {"a link to a file", [&] {
         tree.File("target", "keep");
         tree.Link(target, "plop.lock");
       }},
      {"an empty folder", [&] { tree.Dir("plop.lock"); }},
      {"a link to a folder", [&] {
         tree.Dir("target");
         tree.Link(target, "plop.lock");
       }},
  };
  const std::string pid = std::to_string(::getpid());
  for (const auto& c : cases) {
    c.leave();
    {
      const auto held = CreateLockFile(lock);
      ASSERT_TRUE(held.has_value()) << c.what << ": " << held.error().message;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock))) << c.what;
      EXPECT_EQ(Content(lock), pid) << c.what;
      // A live instance's lock still wins.
      EXPECT_FALSE(CreateLockFile(lock).has_value()) << c.what;
      EXPECT_EQ(Content(lock), pid) << c.what;
    }
    if (fs::is_directory(target)) {
      EXPECT_TRUE(fs::is_empty(target)) << c.what << ": the link's target is untouched";
    } else if (fs::exists(target)) {
      EXPECT_EQ(Content(target), "keep") << c.what << ": the link's target is untouched";
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << c.what << ": no file made through the link";
    }
    fs::remove(lock);
    fs::remove_all(target);
  }
}

// The lock belongs to the folder: while its holder lives, no second taker
// gets in, whatever became of the file's name meanwhile. Once it is gone,
// the next one does.
TEST(PosixLockFile, ALiveLockHoldsItsFolderWhateverBecomesOfItsFile) {
  TempTree tree;
  tree.Dir("elsewhere");
  const std::string lock = tree.Path("plop.lock");
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"left as it is", [] {}},
      {"removed", [&] { fs::remove(lock); }},
      {"renamed in its folder", [&] { fs::rename(lock, tree.Path("plop.old")); }},
      {"moved to another folder", [&] { fs::rename(lock, tree.Path("elsewhere/plop.lock")); }},
      {"replaced by another file", [&] {
         fs::remove(lock);
         tree.File("plop.lock", "1");
       }},
  };
  for (const auto& c : cases) {
    {
      const auto held = CreateLockFile(lock);
      ASSERT_TRUE(held.has_value()) << c.what << ": " << held.error().message;
      c.change();
      const auto second = CreateLockFile(lock);
      ASSERT_FALSE(second.has_value()) << c.what;
      // Held by a live instance: refused, not a shortage that may pass.
      EXPECT_EQ(second.error().kind, ErrorKind::kRefused) << c.what << ": " << second.error().message;
      EXPECT_TRUE(second.error().held_by_another) << c.what;
      EXPECT_FALSE(CreateLockFile(tree.root() + "/./plop.lock").has_value()) << c.what;
    }
    EXPECT_TRUE(CreateLockFile(lock).has_value()) << c.what << ": free again once released";
  }
  // Another folder has a lock of its own.
  const auto here = CreateLockFile(lock);
  ASSERT_TRUE(here.has_value());
  EXPECT_TRUE(CreateLockFile(tree.Path("elsewhere/plop.lock")).has_value());
}

// A file another user left (say an earlier run under sudo) cannot even be
// opened, but the directory lets this user delete it.
TEST(PosixLockFile, AnUnreadableLeftOverOfAnotherUserGivesWay) {
  TempTree tree;
  tree.Dir("shared");
  fs::permissions(tree.Path("shared"), fs::perms::all);
  tree.File("shared/plop.lock", "1");
  fs::permissions(tree.Path("shared/plop.lock"), fs::perms::none);
  const std::string lock = tree.Path("shared/plop.lock");
  AsUnprivileged([&] {
    const auto held = CreateLockFile(lock);
    return held.has_value() && Content(lock) == std::to_string(::getpid());
  });
}

// Failures that keep any instance from running here are not taken for a
// live instance: the caller says what failed instead.
TEST(PosixLockFile, AFolderThatCannotHoldTheLockIsNoOtherInstance) {
  TempTree tree;
  tree.Dir("shared");
  fs::permissions(tree.Path("shared"), fs::perms::all);
  tree.File("shared/plop.lock/inside");
  fs::permissions(tree.Path("shared/plop.lock"), fs::perms::all);
  tree.Dir("shared/read-only");
  fs::permissions(tree.Path("shared/read-only"), fs::perms::owner_read | fs::perms::owner_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {
      {"an entry that cannot be deleted", tree.Path("shared/plop.lock")},
      {"a folder that cannot be written", tree.Path("shared/read-only/plop.lock")},
      {"a folder that is not there", tree.Path("shared/missing/plop.lock")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AsUnprivileged([&] {
      const auto held = CreateLockFile(c.name);
      return !held.has_value() && !held.error().held_by_another && !held.error().message.empty();
    });
  }
  EXPECT_TRUE(fs::is_directory(tree.Path("shared/plop.lock")));
}

}  // namespace
}  // namespace fontloop::gather
