// Temporary directory trees and environment settings for the gather tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fontloop::gather::testing {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempTree {
 public:
  TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree();

  const std::string& root() const { return root_; }
  // Absolute path of `relative` inside the tree.
  std::string Path(const std::string& relative) const;

  // Each creates missing parent directories first.
  void File(const std::string& relative, const std::string& content = "") const;
  void Dir(const std::string& relative) const;
  void Link(const std::string& target, const std::string& relative) const;

 private:
  std::string root_;
};

// Sets (or, given none, unsets) an environment variable until destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Points both font directories into `base`: $windir = base/win, so the system
// fonts are base/win/Fonts, and $localappdata = base/user, so the per-user
// fonts are base/user/Microsoft/Windows/Fonts.
class FontEnv {
 public:
  explicit FontEnv(const TempTree& tree);
  std::string system_dir;
  std::string user_dir;

 private:
  ScopedEnv windir_;
  ScopedEnv localappdata_;
};

// Changes the working directory until destruction.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  ~ScopedCwd();

 private:
  std::string saved_;
};

// Runs `body` where file permissions bind, and expects it to return true:
// directly for an ordinary user, and for root in a child process that has
// dropped to the user "nobody" (the tree must be open to others for that).
void AsUnprivileged(const std::function<bool()>& body);

}  // namespace fontloop::gather::testing
