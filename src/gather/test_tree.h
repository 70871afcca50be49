// Temporary directory trees and environment settings for the gather tests.
#pragma once

#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "gather/walk.h"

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

// The first bytes of an open file (64 at most): enough to tell small test
// files apart.
inline std::string FirstBytes(const File& file) {
  std::string bytes(64, '\0');
  const auto got = file.ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  bytes.resize(got ? *got : 0);
  return bytes;
}

// Runs `body` where file permissions bind, and expects it to return true:
// directly for an ordinary user, and for root in a child process that has
// dropped to the user "nobody" (the tree must be open to others for that).
void AsUnprivileged(const std::function<bool()>& body);

// A kind's name in test reports.
inline const char* KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotFound:
      return "not found";
    case ErrorKind::kRefused:
      return "refused";
    case ErrorKind::kInvalid:
      return "invalid";
    case ErrorKind::kResources:
      return "resources";
    case ErrorKind::kIo:
      return "I/O";
  }
  return "?";
}

// The walk's reports below `root`, one text each: "D rel" for a directory,
// "F rel" for anything else, "E rel (kind)" for an error, where rel is the
// path less `strip`. Checks each entry's own name against the last element
// of its path.
inline std::vector<std::string> WalkReports(const std::string& root, const std::string& strip, char separator) {
  std::vector<std::string> out;
  Walk(root, [&](const std::string& path, const EntryAttributes* attributes, const Error* error) {
    const std::string shown = path.starts_with(strip) ? path.substr(strip.size()) : path;
    if (error != nullptr) {
      out.push_back("E " + shown + " (" + KindName(error->kind) + ")");
    } else {
      if (path != root) {
        EXPECT_EQ(attributes->name, path.substr(path.rfind(separator) + 1));
      }
      out.push_back((attributes->is_directory ? "D " : "F ") + shown);
    }
    return WalkStep::kContinue;
  });
  return out;
}

}  // namespace fontloop::gather::testing
