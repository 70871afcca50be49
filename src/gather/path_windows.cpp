// The platform path rules on Windows: the Windows rules of windows_path.h,
// with the working directory and link resolution from the system.
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <vector>

#include "base/unicode.h"
#include "base/wide.h"
#include "base/win_handle.h"
#include "gather/path.h"
#include "gather/windows_path.h"

namespace fontloop::gather::path {
namespace {

using windows_path::IsSeparator;

// Asks again until the buffer is large enough, since another thread may change the directory
// between two calls.
std::optional<std::string> WorkingDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::nullopt;
    // On success the length leaves out the NUL; when the buffer is too small it is the size
    // needed, NUL included. A directory of 300 characters first returns 301, and the second call,
    // with a buffer of 301, returns 300 and ends the loop.
    if (length < buffer.size()) {
      buffer.resize(length);
      return Narrow(buffer);
    }
    buffer.resize(length);
  }
}

}  // namespace

bool IsPlain(std::string_view path) {
  // An element ".." is no reason to refuse a path here, unlike on POSIX: Windows removes it from
  // the text before it follows any link, so cleaning does not change what is opened.
  return path.find('\0') == std::string_view::npos && windows_path::IsLocalForm(path);
}

std::string Join(std::initializer_list<std::string_view> elements) { return windows_path::Join(elements); }

std::string Child(std::string_view directory, std::string_view name) {
  std::string child;
  child.reserve(directory.size() + 1 + name.size());
  child.append(directory);
  // An empty directory gets no separator, because "\a.ttf" would name the root of the current
  // drive instead of the working directory.
  if (!child.empty() && !IsSeparator(child.back())) child += '\\';
  child.append(name);
  return child;
}

std::string Clean(std::string_view path) { return windows_path::Clean(path); }

std::string_view LastElement(std::string_view path) {
  const std::size_t volume = windows_path::VolumeNameLength(path);
  // Trailing separators go, but not the one that makes a root ("C:\").
  while (path.size() > volume + 1 && IsSeparator(path.back())) path.remove_suffix(1);
  std::size_t start = path.size();
  while (start > volume && !IsSeparator(path[start - 1])) --start;
  // Nothing lies after the last separator or the volume. For "C:\" the volume length is 2 and
  // start is 3, so the result is "\"; for "C:" both are 2 and the whole path comes back.
  if (start == path.size()) return start == volume ? path : path.substr(volume);  // a volume or a root
  return path.substr(start);
}

bool IsAbsolute(std::string_view path) { return windows_path::IsAbsolute(path); }

bool IsSame(std::string_view a, std::string_view b) {
  // Only whole texts are compared, so both paths should be cleaned first, as RegisteredFontPaths
  // does; otherwise two spellings of one path may count as different.
  return unicode::SimpleLowerUtf8(a) == unicode::SimpleLowerUtf8(b);
}

std::optional<std::string> Absolute(std::string_view path) {
  if (windows_path::IsAbsolute(path)) return windows_path::Clean(path);
  const auto cwd = WorkingDirectory();
  if (!cwd) return std::nullopt;
  // The path may still carry part of a place: "C:Fonts" has a drive and "\x" a root, so a plain
  // join with the working directory would be wrong for them.
  return windows_path::Absolute(path, *cwd);
}

bool IsLexicallyBelow(std::string_view path, std::string_view directory) {
  // NTFS compares names without regard to case, so the test does too.
  return windows_path::IsBelow(path, directory);
}

std::optional<Holder> SplitHolder(std::string_view path) {
  const std::size_t volume = windows_path::VolumeNameLength(path);
  // This ends just after the last separator, or at the end of the volume if there is none.
  // "C:\w\a.ttf" gives 5, "C:\a.ttf" gives 3 and "C:a.ttf" gives 2, one for each branch below.
  std::size_t separator = path.size();
  while (separator > volume && !IsSeparator(path[separator - 1])) --separator;
  const std::string_view name = path.substr(separator);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string directory;
  if (separator == volume) {
    directory = std::string(path.substr(0, volume)) + ".";  // the (drive's) working directory
  } else if (separator == volume + 1) {
    // The separator stays, because "C:" without it means the working directory of that drive.
    directory = std::string(path.substr(0, separator));  // a root
  } else {
    directory = std::string(path.substr(0, separator - 1));
  }
  return Holder{std::move(directory), std::string(name)};
}

std::optional<std::string> Resolved(std::string_view path) {
  const auto wide = WidePath(path);
  if (!wide) return std::nullopt;
  // Backup semantics are needed to open a directory at all. Without FILE_FLAG_OPEN_REPARSE_POINT
  // the open follows links, so the handle belongs to the target and its name is the resolved path.
  // Reading attributes and sharing everything keeps out of the way of other users of the file.
  const ScopedHandle entry =
      TakeHandle(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return std::nullopt;
  return ResolvedHandle(reinterpret_cast<std::intptr_t>(entry.get()));
}

std::optional<std::string> ResolvedHandle(std::intptr_t handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(handle), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A failure is not final yet: the object's name is tried below.
    if (length == 0) break;
    if (length < buffer.size()) {
      buffer.resize(length);
      return windows_path::Clean(Narrow(buffer));
    }
    buffer.resize(length);
  }
  // Wine's GetFinalPathNameByHandleW fails for paths past MAX_PATH; the
  // object's own name, which it is made from, serves then. Wine gives it as
  // "\??\C:\...", the place that "\\?\C:\..." names.
  std::vector<std::uint8_t> name(sizeof(UNICODE_STRING) + 32768 * sizeof(wchar_t));
  // The buffer holds the UNICODE_STRING header and its characters in one block. The header counts
  // bytes in 16 bits, so 32768 characters are more than it can describe.
  ULONG length = 0;
  if (!NT_SUCCESS(NtQueryObject(reinterpret_cast<HANDLE>(handle), ObjectNameInformation, name.data(),
                                static_cast<ULONG>(name.size()), &length))) {
    return std::nullopt;
  }
  const auto* object = reinterpret_cast<const UNICODE_STRING*>(name.data());
  // Length is in bytes, hence the division. The view points into `name`, which must stay alive and
  // unchanged while it is used.
  std::wstring_view text(object->Buffer, object->Length / sizeof(wchar_t));
  // Windows itself names the object by device, as in "\Device\HarddiskVolume3\...", which is no
  // drive path, so the call gives no result there.
  if (!text.starts_with(L"\\??\\")) return std::nullopt;
  text.remove_prefix(4);
  // The prefix is exchanged so that both ways hand Clean the same "\\?\C:\..." form.
  return windows_path::Clean("\\\\?\\" + Narrow(text));
}

bool IsAtOrBelow(std::string_view path, std::string_view directory) {
  return unicode::SimpleLowerUtf8(path) == unicode::SimpleLowerUtf8(directory) ||
         windows_path::IsBelow(path, directory);
}

}  // namespace fontloop::gather::path
