/*
 * Reads font registrations from the registry and tells fixed drives from others.
 * RegisteredFontValues reads the same subkey below both roots through TextValues, which turns each
 * text value into UTF-8 and passes those with environment variables to Expanded. Values that
 * cannot be read or expanded are left out, and the rest still count.
 */
#include <windows.h>

#include <algorithm>

#include "base/wide.h"
#include "base/win_handle.h"
#include "gather/registered_fonts.h"

namespace fontloop::gather {
namespace {

// Past this a value names no path Windows can open.
constexpr DWORD kMostValueCharacters = 32767;

std::optional<std::string> Expanded(const std::wstring& text) {
  std::wstring out(text.size() + 64, L'\0');
  // The environment may change between calls, so a size just reported can be too small again; the
  // limit ends the loop.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (length == 0 || length > kMostValueCharacters) return std::nullopt;
    // This length includes the NUL even on success, so a result that exactly fills the buffer is
    // complete.
    if (length <= out.size()) {
      out.resize(length - 1);  // without its NUL
      return Narrow(out);
    }
    out.resize(length);
  }
  return std::nullopt;
}

// The text values of one key, sorted.
std::vector<std::string> TextValues(HKEY root, const std::wstring& subkey) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return {};
  const ScopedKey key(raw);
  std::vector<std::string> values;
  std::wstring name(16384, L'\0');  // the longest value name the registry allows, and its NUL
  std::vector<wchar_t> data(kMostValueCharacters + 1);
  for (DWORD index = 0;; ++index) {
    // The call overwrites both sizes with what it used, so they must be reset each round, or a
    // short value would shrink the room for the next. The name is counted in characters, the data
    // in bytes.
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    const LSTATUS status = RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;  // a value too long for any path, say
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    // The registry stores data as it was written, with one NUL at the end, several or none, so the
    // length comes from `bytes` and the NULs are removed after it.
    std::wstring text(data.data(), bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    if (type == REG_SZ) {
      values.push_back(Narrow(text));
    } else if (auto expanded = Expanded(text)) {
      values.push_back(*std::move(expanded));
    }
  }
  // The registry promises no order; sorting after expansion makes the result depend on the final
  // text alone.
  std::ranges::sort(values);
  return values;
}

}  // namespace

std::vector<std::string> RegisteredFontValues(std::string_view key) {
  const std::wstring subkey = Widen(key);
  std::vector<std::string> values = TextValues(HKEY_LOCAL_MACHINE, subkey);
  std::vector<std::string> user = TextValues(HKEY_CURRENT_USER, subkey);
  // The two sorted lists are joined, not merged, so the machine's values stay in front.
  values.insert(values.end(), std::make_move_iterator(user.begin()), std::make_move_iterator(user.end()));
  return values;
}

bool IsOnFixedDrive(std::string_view path) {
  if (path.size() < 3 || path[1] != ':') return false;
  // GetDriveTypeW wants the root with its backslash, so "C:\Tools\x.ttf" is cut to "C:\". A
  // network path such as "\\host\share" has no colon in second place and is already refused.
  const std::wstring root = Widen(path.substr(0, 3));
  return GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
}

}  // namespace fontloop::gather
