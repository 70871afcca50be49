// Font files registered with the system by their full path, wherever they
// lie: what Windows' "Install as shortcut" and font managers do, writing the
// file's path under SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts of the
// machine or the user instead of copying the file into a font folder.
// Platform: registered_fonts_windows.cpp (the registry), _posix.cpp (none).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fontloop::gather {

// The key of the registrations, below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
inline constexpr std::string_view kRegisteredFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The data of every text value of `key` below the machine's root, then of
// every one below the user's, each key's values in ascending byte order of
// their data (REG_EXPAND_SZ expanded). Nothing when a key is missing.
std::vector<std::string> RegisteredFontValues(std::string_view key = kRegisteredFontsKey);

// Whether the drive of the absolute local path `path` ("C:\...") is a fixed
// disk, neither a network drive nor a removable one: asked of the drive's
// root alone. True on POSIX, which has no drives.
bool IsOnFixedDrive(std::string_view path);

// Of `values`, in their order, the ones that name a font file (isFontFile)
// by a plain absolute local path (path::IsPlain, path::IsAbsolutePlain)
// that lies inside none of `directories`, which the walk reads already;
// each path once, the first time it comes (letter case ignored where the
// file system ignores it). Only text decides: nothing is opened.
std::vector<std::string> RegisteredFontPaths(const std::vector<std::string>& values,
                                             const std::vector<std::string>& directories);

// RegisteredFontPaths of the system's registrations, on fixed drives only:
// the files that the list reads after the walk and the lookup searches
// after the font directories.
std::vector<std::string> RegisteredFonts(const std::vector<std::string>& directories);

}  // namespace fontloop::gather
