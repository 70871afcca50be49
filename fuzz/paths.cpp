// The path rules of both platforms over any text: cleaning is idempotent and
// gives the clean shape, joining gives a clean path, the last element, base
// name and stem always exist and come from their input, and a child of a
// clean directory lies below it. A Linux desktop's font directories, from any
// HOME and XDG_DATA_HOME, are absolute and clean.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "gather/fontdirs.h"
#include "gather/path.h"
#include "gather/windows_path.h"

namespace {

using fontloop::fuzz::Check;
namespace wp = fontloop::gather::windows_path;
namespace posix = fontloop::gather::path;

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> elements;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    elements.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return elements;
    start = end + 1;
  }
}

// The clean shape of what follows the volume name: nothing (after a share),
// "." alone, a root alone, or elements joined by single separators with no "." among them, ".." only
// in a leading run of a relative path, and no separator at the end.
// `guarded` allows one leading "." that keeps a relative path off a drive.
void CheckCleanShape(std::string_view clean, std::string_view rest, char separator, bool guarded) {
  if (rest.empty() || rest == "." || rest == std::string_view(&separator, 1)) return;
  const bool rooted = !rest.empty() && rest[0] == separator;
  if (rooted) rest.remove_prefix(1);
  const auto elements = Split(rest, separator);
  bool leading = true;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string_view element = elements[i];
    Check(!element.empty(), "empty element in a clean path", {clean});
    Check(element != "." || (i == 0 && guarded), "\".\" in a clean path", {clean});
    if (element == "..") {
      Check(leading && !rooted, "\"..\" after an element or below a root", {clean});
    } else if (element != ".") {
      leading = false;
    }
  }
}

void CheckWindowsClean(std::string_view path) {
  const std::string clean = wp::Clean(path);
  Check(wp::Clean(clean) == clean, "Windows Clean is not idempotent", {path, clean});
  Check(clean.find('/') == std::string::npos, "\"/\" left by Windows Clean", {path, clean});
  Check(wp::IsAbsolute(clean) == wp::IsAbsolute(path), "Windows Clean changed whether a path is absolute",
        {path, clean});
  const std::size_t volume = wp::VolumeNameLength(clean);
  Check((volume > 0) == (wp::VolumeNameLength(path) > 0), "Windows Clean changed the volume", {path, clean});
  const std::string_view rest = std::string_view(clean).substr(volume);
  Check(!rest.empty() || volume > 2, "nothing after a drive", {path, clean});
  const bool guarded = volume == 0 && clean.starts_with(".\\") && wp::VolumeNameLength(clean.substr(2)) > 0;
  CheckCleanShape(clean, rest, '\\', guarded);
}

void CheckWindowsNames(std::string_view path) {
  const std::string base = wp::Base(path);
  Check(!base.empty(), "empty Base", {path});
  if (path.empty()) Check(base == ".", "Base of the empty path", {base});
  if (base != "\\") {
    Check(base.find_first_of("\\/") == std::string::npos, "separator in Base", {path, base});
    std::string_view trimmed = path;
    while (!trimmed.empty() && wp::IsSeparator(trimmed.back())) trimmed.remove_suffix(1);
    Check(path.empty() || trimmed.ends_with(base), "Base is not the last element", {path, base});
  }
  const std::string_view extension = wp::Extension(path);
  const std::string_view stem = wp::Stem(path);
  Check(path.starts_with(stem) && path.size() == stem.size() + extension.size() && path.ends_with(extension),
        "Stem and Extension do not make up the path", {path, stem, extension});
  Check(extension.empty() || (extension[0] == '.' && extension.find_first_of(".\\/", 1) == std::string_view::npos),
        "Extension is not one \".\" and what follows", {path, extension});
}

void CheckPosixClean(std::string_view path) {
  const std::string clean = posix::Clean(path);
  Check(posix::Clean(clean) == clean, "POSIX Clean is not idempotent", {path, clean});
  Check((clean[0] == '/') == (!path.empty() && path[0] == '/'), "POSIX Clean changed whether a path is absolute",
        {path, clean});
  CheckCleanShape(clean, clean, '/', false);

  const std::string_view last = posix::LastElement(path);
  if (path.empty()) {
    Check(last.empty(), "LastElement of the empty path", {last});
    return;
  }
  Check(!last.empty(), "empty LastElement", {path});
  Check(last == "/" || last.find('/') == std::string_view::npos, "separator in LastElement", {path, last});
}

// An entry name as a directory listing gives it: no separator, not "." or "..".
std::string EntryName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    if (c != '/' && c != '\\') name += c;
  }
  if (name.empty() || name == "." || name == "..") name.insert(0, "e");
  return name;
}

void CheckJoins(std::string_view a, std::string_view b, std::string_view c) {
  const bool all_empty = a.empty() && b.empty() && c.empty();
  for (const std::string& joined : {wp::Join({a, b, c}), wp::Join({a, b})}) {
    if (joined.empty()) continue;
    Check(wp::Clean(joined) == joined, "Windows Join is not clean", {a, b, c, joined});
  }
  Check(wp::Join({a, b, c}).empty() == all_empty, "Windows Join empty for a non-empty element", {a, b, c});
  for (const std::string& joined : {posix::Join({a, b, c}), posix::Join({a, b})}) {
    if (joined.empty()) continue;
    Check(posix::Clean(joined) == joined, "POSIX Join is not clean", {a, b, c, joined});
  }
  Check(posix::Join({a, b, c}).empty() == all_empty, "POSIX Join empty for a non-empty element", {a, b, c});
}

// A named entry in a directory: its path lies below the directory on both
// platforms, and the walk's quick Child equals the full Join.
void CheckChild(std::string_view directory_text, std::string_view name_text) {
  const std::string name = EntryName(name_text);

  std::string directory = wp::Clean(directory_text);
  if (!wp::IsAbsolute(directory)) directory = wp::Join({"C:\\", directory});
  const std::string child = wp::Join({directory, name});
  Check(wp::IsBelow(child, directory), "Windows child not below its directory", {directory, name, child});
  Check(!wp::IsBelow(directory, directory), "Windows directory below itself", {directory});
  const std::string absolute = wp::Absolute(name_text, directory);
  Check(wp::IsAbsolute(absolute) && wp::Clean(absolute) == absolute, "Windows Absolute is not absolute and clean",
        {name_text, directory, absolute});

  const std::string relative = posix::Clean(directory_text);
  // A directory "." is the one case where Child keeps what Join cleans away;
  // the walk only ever lists directories named by Join({..., "Fonts"}).
  if (relative != ".") {
    Check(posix::Child(relative, name) == posix::Join({relative, name}), "POSIX Child differs from Join",
          {relative, name});
  }
  const std::string rooted = posix::Join({"/", directory_text});
  const std::string posix_child = posix::Join({rooted, name});
  Check(posix::IsLexicallyBelow(posix_child, rooted), "POSIX child not below its directory", {rooted, name});
  Check(!posix::IsLexicallyBelow(rooted, rooted), "POSIX directory below itself", {rooted});
}

// The walk and the containment check take each directory as a clean
// absolute path; only an absolute HOME gives the user's.
void CheckDesktopDirectories(const std::string& home, const std::string& xdg_data_home) {
  const auto directories = fontloop::gather::DesktopFontDirectories(home, xdg_data_home);
  const bool has_home = home.starts_with('/');
  const bool has_data = xdg_data_home.starts_with('/');
  Check(directories.without_home == !has_home, "without_home disagrees with HOME", {home});
  Check(directories.paths.size() == 2 + (has_home || has_data ? 1 : 0) + (has_home ? 1 : 0),
        "wrong number of desktop font directories", {home, xdg_data_home});
  for (const std::string& directory : directories.paths) {
    Check(directory.starts_with('/') && posix::Clean(directory) == directory && directory != "/",
          "a desktop font directory is not absolute and clean", {home, xdg_data_home, directory});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string a = input.ConsumeRandomLengthString();
  const std::string b = input.ConsumeRandomLengthString();
  const std::string c = input.ConsumeRemainingBytesAsString();
  for (const std::string_view path : {std::string_view(a), std::string_view(b), std::string_view(c)}) {
    CheckWindowsClean(path);
    CheckWindowsNames(path);
    CheckPosixClean(path);
  }
  CheckJoins(a, b, c);
  CheckChild(a, b);
  CheckDesktopDirectories(a, b);
  return 0;
}
