/*
 * Gives the path rules for POSIX, where "/" is the one separator and names compare byte for byte.
 * Most functions work on text alone; Absolute asks for the working directory, while Resolved and
 * ResolvedHandle ask the system where links lead. Text comparison sees neither links nor "..", so
 * the functions that compare expect paths already made absolute and clean, or resolved. Failures
 * of the system come back as an empty optional.
 */
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "base/clean_path.h"
#include "base/owned.h"
#include "gather/path.h"

namespace fontloop::gather::path {
namespace {

// A path that getcwd or realpath allocated for its caller.
struct AllocatedPathTraits {
  using Handle = char*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle path) noexcept { free(path); }
};
using AllocatedPath = Owned<AllocatedPathTraits>;

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

bool IsPlain(std::string_view path) {
  if (path.empty() || HasNul(path)) return false;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    // Only a whole element counts, so "a..b" and "..." pass. In "a/.." the first round checks "a"
    // and moves start to 2, and the second finds "..".
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string Clean(std::string_view path) {
  std::string clean = CleanElements(path, [](char c) { return c == '/'; }, '/');
  // Input such as "" or "a/.." leaves no element, and an empty path would name nothing, so it
  // becomes ".".
  return clean.empty() ? "." : clean;
}

std::string Join(std::initializer_list<std::string_view> elements) {
  auto it = elements.begin();
  while (it != elements.end() && it->empty()) ++it;
  // Leading empty elements are skipped because a "/" after one would turn the relative {"",
  // "Fonts"} into "/Fonts". When all are empty the result stays "", not the "." that Clean would
  // give.
  if (it == elements.end()) return "";
  std::string joined(*it);
  for (++it; it != elements.end(); ++it) {
    joined += '/';
    joined.append(*it);
  }
  return Clean(joined);
}

std::string Child(std::string_view directory, std::string_view name) {
  std::string child;
  child.reserve(directory.size() + 1 + name.size());
  child.append(directory);
  // The check keeps "/" plus "x" from becoming "//x". Nothing is cleaned here, so the name arrives
  // exactly as given.
  if (child.empty() || child.back() != '/') child += '/';
  child.append(name);
  return child;
}

std::string_view LastElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return path;
  // The result is a view into the caller's text and must not outlive it.
  return path.substr(slash + 1);
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool IsSame(std::string_view a, std::string_view b) { return a == b; }

std::optional<std::string> Absolute(std::string_view path) {
  if (!path.empty() && path[0] == '/') return Clean(path);
  // With a null buffer getcwd allocates one of the length it needs, and AllocatedPath frees it on
  // every way out.
  const AllocatedPath cwd(getcwd(nullptr, 0));
  if (!cwd) return std::nullopt;
  return Join({cwd.get(), path});
}

bool IsLexicallyBelow(std::string_view path, std::string_view directory) {
  if (directory.empty()) return false;
  // The file system tells letter cases apart, so the comparison does too:
  // a case-blind prefix could name a different directory.
  if (directory == "/") return path.size() > 1 && path[0] == '/';
  // At least one character must follow the separator, so "/w/Fonts/" is not below "/w/Fonts". The
  // check for "/" at the end of the prefix refuses "/w/FontsX/a.ttf". A directory other than "/"
  // must come without a trailing slash.
  return path.size() > directory.size() + 1 && path.starts_with(directory) &&
         path[directory.size()] == '/';
}

std::optional<Holder> SplitHolder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // "a.ttf" is held by ".", "/a.ttf" by "/", and "/w/a.ttf" by "/w". The root needs its own case,
  // since cutting at slash 0 would leave an empty directory.
  const std::string directory = slash == std::string_view::npos ? "."
                                : slash == 0                    ? "/"
                                                                : std::string(path.substr(0, slash));
  return Holder{directory, std::string(name)};
}

std::optional<std::string> Resolved(std::string_view path) {
  // A C string ends at its first NUL, so realpath would resolve a shorter path than the one given.
  if (HasNul(path)) return std::nullopt;
  const AllocatedPath resolved(realpath(std::string(path).c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> ResolvedHandle(std::intptr_t handle) {
  // The kernel keeps the path of every open descriptor up to date, through
  // renames and links alike.
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  std::string target(PATH_MAX, '\0');
  const ssize_t n = readlink(link.c_str(), target.data(), target.size());
  // readlink adds no NUL and cuts a long target without an error, so a result that fills the
  // buffer may be incomplete and is refused. Pipes and sockets have targets such as "pipe:[123]",
  // which the check for "/" turns away.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  return target;
}

bool IsAtOrBelow(std::string_view path, std::string_view directory) {
  return path == directory || IsLexicallyBelow(path, directory);
}

}  // namespace fontloop::gather::path
