#include <windows.h>

#include "base/wide.h"

namespace fontloop {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

namespace {

// Below this length every Win32 path call takes a path, directories included
// (their limit leaves room for an 8.3 name inside them).
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

// The absolute form Win32 itself makes of a path: "/" turned into "\", "."
// and ".." resolved, trailing dots and spaces dropped. Empty on failure.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// The extended-length prefix turns Win32's own path cleaning off, so it goes
// in front of the full form, which has been cleaned already.
std::wstring ForAnyLength(std::wstring path) {
  if (path.empty()) return path;
  const std::wstring full = FullPath(path);
  if (full.size() < kShortPathLimit) return path;
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) return full;  // already, or a device
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

}  // namespace

std::optional<std::wstring> WidePath(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  return ForAnyLength(Widen(utf8));
}

}  // namespace fontloop
