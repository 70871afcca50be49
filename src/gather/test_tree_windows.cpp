/*
 * Builds the directory trees, environment variables and working directory that tests run with, and
 * undoes each when its object goes. Text is kept as UTF-8 and widened on its way to the system,
 * and File, Dir, Link and FontEnv form their places in a tree through TempTree::Path. The
 * environment and the working directory belong to the whole process, so overlapping changes must
 * end in the reverse order of their making.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "base/wide.h"
#include "gather/test_tree.h"

namespace fontloop::gather::testing {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 here and UTF-16 for the system, never the ANSI code page.
fs::path Native(const std::string& utf8) { return fs::path(Widen(utf8)); }
std::string Utf8(const fs::path& path) { return Narrow(path.wstring()); }

}  // namespace

TempTree::TempTree() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("gather_test." + std::to_string(random()));
    // Creation fails when the name exists, so success means the directory is new and this object's
    // own; a failure draws another name.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      root_ = Narrow(fs::canonical(candidate).wstring());
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempTree::~TempTree() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(Native(root_), ignored);
}

std::string TempTree::Path(const std::string& relative) const {
  std::string path = root_ + "\\" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void TempTree::File(const std::string& relative, const std::string& content) const {
  const fs::path path = Native(Path(relative));
  fs::create_directories(path.parent_path());
  // Binary mode keeps "\n" from being written as "\r\n".
  std::ofstream(path, std::ios::binary) << content;
}

void TempTree::Dir(const std::string& relative) const { fs::create_directories(Native(Path(relative))); }

void TempTree::Link(const std::string& target, const std::string& relative) const {
  const fs::path path = Native(Path(relative));
  fs::create_directories(path.parent_path());
  // Windows has separate link types for files and directories, so a directory target must exist
  // before its link is made; a missing target gets a file link.
  if (fs::is_directory(Native(target))) {
    fs::create_directory_symlink(Native(target), path);
  } else {
    fs::create_symlink(Native(target), path);
  }
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  const std::wstring wide_name = Widen(name);
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length > 0) {
    std::wstring old(length, L'\0');
    // The first call counts the terminating null and this one does not: a value of 6 characters
    // gives length 7, then a resize to 6.
    old.resize(GetEnvironmentVariableW(wide_name.c_str(), old.data(), length));
    saved_ = Narrow(old);
  }
  SetEnvironmentVariableW(wide_name.c_str(), value ? Widen(*value).c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() {
  SetEnvironmentVariableW(Widen(name_).c_str(), saved_ ? Widen(*saved_).c_str() : nullptr);
}

FontEnv::FontEnv(const TempTree& tree)
    : system_dir(tree.Path("win/Fonts")),
      user_dir(tree.Path("user/Microsoft/Windows/Fonts")),
      windir_("windir", tree.Path("win")),
      localappdata_("localappdata", tree.Path("user")) {}

ScopedCwd::ScopedCwd(const std::string& dir) : saved_(Utf8(fs::current_path())) {
  fs::current_path(Native(dir));
}

ScopedCwd::~ScopedCwd() {
  // Windows does not remove a current directory, so this must go before the TempTree that holds
  // `dir`.
  std::error_code ignored;
  fs::current_path(Native(saved_), ignored);
}

// No permission bits to drop on Windows: the body runs as it is.
void AsUnprivileged(const std::function<bool()>& body) { EXPECT_TRUE(body()); }

}  // namespace fontloop::gather::testing
