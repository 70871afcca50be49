/*
 * Takes Windows paths apart and rebuilds them as text alone, without asking the file system.
 * VolumeNameLength is the base of most of it: it splits off the drive or share, and the rest is
 * handled element by element. Join and the relative cases of Absolute assemble a raw string and
 * leave its separators and dots to Clean. IsLocalForm stands apart, judging a path as it was
 * given, before any cleaning.
 */
#include "gather/windows_path.h"

#include <algorithm>

#include "base/clean_path.h"
#include "base/unicode.h"

namespace fontloop::gather::windows_path {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for "C:" but not for "1:", which is no volume.
bool IsBareDrive(std::string_view element) {
  return element.size() == 2 && VolumeNameLength(element) == 2;
}

// Length of a run of non-separators starting at `pos`.
std::size_t ElementLength(std::string_view path, std::size_t pos) {
  std::size_t end = pos;
  while (end < path.size() && !IsSeparator(path[end])) ++end;
  return end - pos;
}

std::string WithBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Whether `element` is a name Windows takes for a device wherever it stands:
// the DOS device names, with any extension, spaces before it ignored.
bool IsDeviceName(std::string_view element) {
  // Without a dot, find gives npos and min takes the whole element. "NUL .txt" gives "NUL ", which
  // the loop trims to "NUL".
  std::string_view stem = element.substr(0, std::min(element.find('.'), element.size()));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string lower = unicode::SimpleLowerUtf8(stem);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul" || lower == "conin$" ||
      lower == "conout$") {
    return true;
  }
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
  // The stem has at least three bytes here. "com1" leaves "1" and matches; "com" leaves nothing
  // and "com10" leaves "10", so both are ordinary names.
  const std::string_view number = std::string_view(lower).substr(3);
  // COM0 to COM9, and the superscript digits 1, 2 and 3 that Windows takes too.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
         number == "\xc2\xb2" || number == "\xc2\xb3";
}

bool IsForbiddenCharacter(char c) {
  // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass for control
  // characters without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':';
}

}  // namespace

bool IsLocalForm(std::string_view path) {
  // One leading separator is enough to refuse shares, device paths and paths rooted on the current
  // drive.
  if (path.empty() || IsSeparator(path[0])) return false;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    // Refuses "C:" and "C:x" as well as "1:\x"; only a letter, colon and separator go on, and
    // those three bytes are then dropped so that a later ":" is refused.
    if (!IsAsciiLetter(path[0]) || path.size() < 3 || !IsSeparator(path[2])) return false;
    rest.remove_prefix(3);
  }
  while (!rest.empty()) {
    const std::size_t length = ElementLength(rest, 0);
    const std::string_view element = rest.substr(0, length);
    // Drops the separator too, if there is one: "a\b" loses 2 bytes, then the last "b" loses
    // min(2, 1) = 1.
    rest.remove_prefix(std::min(length + 1, rest.size()));
    // Must come before the checks below: back() needs a non-empty element, and the final dot of
    // "." and ".." would have them refused.
    if (element.empty() || element == "." || element == "..") continue;
    if (std::ranges::any_of(element, IsForbiddenCharacter)) return false;
    if (element.back() == '.' || element.back() == ' ') return false;
    if (IsDeviceName(element)) return false;
  }
  return true;
}

std::size_t VolumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) return 2;
  // \\host\share
  if (path.size() < 5 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  const std::size_t host = ElementLength(path, 2);
  if (host == 0 || 2 + host >= path.size()) return 0;
  // For "\\host\share\x" the host is 4 long, the share starts at 7 and is 5 long, so the result is
  // 12.
  const std::size_t share_start = 2 + host + 1;
  const std::size_t share = ElementLength(path, share_start);
  if (share == 0) return 0;
  return share_start + share;
}

std::string Clean(std::string_view path) {
  const std::size_t volume_length = VolumeNameLength(path);
  std::string out = WithBackslashes(path.substr(0, volume_length));
  const std::string_view rest = path.substr(volume_length);
  if (rest.empty()) {
    // A share names a directory by itself; a bare drive means its current one.
    if (volume_length > 2) return out;
    // "C:" becomes "C:." and an empty path ".".
    return out + ".";
  }
  const std::string elements = CleanElements(rest, IsSeparator, '\\');
  out += elements.empty() ? "." : elements;
  // A relative path must not turn into one on a drive, as "x\\..\\c:y" would.
  if (volume_length == 0 && VolumeNameLength(out) > 0) out.insert(0, ".\\");
  return out;
}

std::string Join(std::initializer_list<std::string_view> elements) {
  auto it = elements.begin();
  while (it != elements.end() && it->empty()) ++it;
  if (it == elements.end()) return "";
  std::string joined(*it);
  // A separator after a bare drive would change the meaning: "C:" and "x" must give "C:x",
  // relative to that drive's directory, not "C:\x".
  const bool drive_first = IsBareDrive(*it);
  ++it;
  if (drive_first) {
    while (it != elements.end() && it->empty()) ++it;
    if (it != elements.end()) {
      joined.append(*it);
      ++it;
    }
  }
  for (; it != elements.end(); ++it) {
    // Empty elements here only add extra separators, which Clean removes.
    joined += '\\';
    joined.append(*it);
  }
  return Clean(joined);
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  // Needed for a drive with no separator behind it: "C:a.ttf" gives "a.ttf". A volume alone, as
  // "C:\", leaves nothing and ends as "\".
  path.remove_prefix(VolumeNameLength(path));
  std::size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return "\\";
  return std::string(path);
}

// The result is a view into `path` and includes the dot. A separator ends the search, so "a.b\c"
// has no extension, while ".ttf" is all extension.
std::string_view Extension(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (IsSeparator(c)) break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

std::string_view Stem(std::string_view path) {
  return path.substr(0, path.size() - Extension(path).size());
}

bool IsAbsolute(std::string_view path) {
  // The length alone tells the volumes apart: a drive has 2 bytes, a share at least 5.
  const std::size_t volume_length = VolumeNameLength(path);
  if (volume_length > 2) return true;  // a share
  return volume_length == 2 && path.size() > 2 && IsSeparator(path[2]);
}

std::string Absolute(std::string_view path, std::string_view working_directory) {
  if (IsAbsolute(path)) return Clean(path);
  const std::size_t volume_length = VolumeNameLength(path);
  const std::string_view working_volume =
      working_directory.substr(0, VolumeNameLength(working_directory));
  if (volume_length == 2) {  // drive-relative, as C:fonts
    const std::string_view drive = path.substr(0, 2);
    const std::string_view rest = path.substr(2);
    // Drive letters match in either case. With "C:\work" as working directory, "c:fonts" gives
    // "C:\work\fonts" and "D:fonts" gives "D:\fonts".
    if (unicode::SimpleLowerUtf8(drive) == unicode::SimpleLowerUtf8(working_volume)) {
      return Join({working_directory, rest});
    }
    return Join({std::string(drive) + "\\", rest});
  }
  if (!path.empty() && IsSeparator(path[0])) {  // rooted on the current volume
    // "\fonts" keeps only the volume of the working directory: "C:\work" gives "C:\fonts".
    return Clean(std::string(working_volume) + std::string(path));
  }
  return Join({working_directory, path});
}

bool IsBelow(std::string_view path, std::string_view directory) {
  std::string prefix = unicode::SimpleLowerUtf8(directory);
  if (prefix.empty()) return false;
  // The separator keeps "C:\Fonts2\a.ttf" from counting as below "C:\Fonts"; a root such as "C:\"
  // already ends in one.
  if (!IsSeparator(prefix.back())) prefix += '\\';
  const std::string lower = unicode::SimpleLowerUtf8(path);
  // The strict size test leaves out the directory itself when it is a root, whose text equals the
  // prefix.
  return lower.size() > prefix.size() && lower.starts_with(prefix);
}

}  // namespace fontloop::gather::windows_path
