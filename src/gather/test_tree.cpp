/*
 * Gives tests on POSIX systems a real directory tree and process settings that undo themselves.
 * Tree paths are a root fixed at construction plus a relative part. Environment and working
 * directory belong to the whole process, so the scoped objects save the old state before changing
 * it, and overlapping ones must end in reverse order.
 */
#include "gather/test_tree.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fontloop::gather::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "gather_test.XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in `pattern` and makes the folder with mode 0700,
  // hence the wider permissions set below.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolved, so that paths compare equal to what the system resolves.
  root_ = fs::canonical(pattern).string();
  // Open to others, so that a test may walk it as an unprivileged user.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

TempTree::~TempTree() {
  // rm copes with trees deeper than a path may be long.
  const std::string command = "rm -rf '" + root_ + "'";
  if (std::system(command.c_str()) != 0) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

std::string TempTree::Path(const std::string& relative) const { return root_ + "/" + relative; }

void TempTree::File(const std::string& relative, const std::string& content) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

void TempTree::Dir(const std::string& relative) const { fs::create_directories(Path(relative)); }

// `target` is stored as given, without the root before it, so it may be missing or lead back up
// the tree.
void TempTree::Link(const std::string& target, const std::string& relative) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  fs::create_symlink(target, path);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Copied before setenv can replace it. An unset variable leaves `saved_` without a value, so the
  // destructor unsets it again.
  if (const char* old = getenv(name)) saved_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

FontEnv::FontEnv(const TempTree& tree)
    : system_dir(tree.Path("win/Fonts")),
      user_dir(tree.Path("user/Microsoft/Windows/Fonts")),
      windir_("windir", tree.Path("win")),
      localappdata_("localappdata", tree.Path("user")) {}

ScopedCwd::ScopedCwd(const std::string& dir) : saved_(fs::current_path().string()) {
  fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  fs::current_path(saved_, ignored);
}

void AsUnprivileged(const std::function<bool()>& body) {
  if (geteuid() != 0) {
    EXPECT_TRUE(body());
    return;
  }
  constexpr uid_t kNobody = 65534;
  // The group goes first, since after setuid the process may no longer change it. Exit codes 2
  // (drop failed) and 1 (body false) both fail the expectation. What the body changes in memory
  // stays in the child.
  EXPECT_EXIT(
      {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace fontloop::gather::testing
