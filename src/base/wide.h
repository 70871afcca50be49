// UTF-8 text to and from the UTF-16 that Win32's W functions take, so that
// no path or name ever passes through the ANSI code page. Windows build only
// (wide_windows.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fontloop {

// Invalid UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// A path for a W function; none when it holds a NUL, which would cut it short
// and so name another file. A path whose full form is too long for Win32's
// MAX_PATH limit comes in its extended-length form ("\\?\C:\..." or
// "\\?\UNC\host\share\..."), which Windows takes at any length whatever its
// long-path setting; any other path comes as it is.
std::optional<std::wstring> WidePath(std::string_view utf8);

}  // namespace fontloop
