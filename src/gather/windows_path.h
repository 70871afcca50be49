// The Windows path rules, as pure text functions. They hold on every platform
// so that the rules can be built and tested everywhere; the Windows build uses
// them for the paths it opens, and every build uses `Base` for the names that
// clients send, which are Windows paths whatever the host.
//
// "\" is the separator written; "/" is accepted as one wherever a path is read.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fontloop::gather::windows_path {

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the leading volume name: a drive ("C:") or a network share prefix
// ("\\host\share"); 0 when there is none.
std::size_t VolumeNameLength(std::string_view path);

// Lexical cleaning: one separator per run, "." dropped, ".." removing the
// element before it (kept only at the start of a relative path), "/" turned
// into "\", no separator at the end except in a root. Nothing left gives ".".
std::string Clean(std::string_view path);

// Joins the elements with "\" after skipping leading empty ones, then cleans.
// All empty gives "". A bare drive first ("C:") gets no separator behind it.
std::string Join(std::initializer_list<std::string_view> elements);

// The last element: trailing separators and the volume name are removed
// first; "" gives "." and nothing left gives "\".
std::string Base(std::string_view path);

// From the last "." after the last separator to the end, or "".
std::string_view Extension(std::string_view path);
// The text without its extension.
std::string_view Stem(std::string_view path);

// Whether the path names the same place whatever the working directory:
// a drive followed by a separator, or a network share.
bool IsAbsolute(std::string_view path);

// The cleaned absolute form of `path`, taking relative paths from
// `working_directory` (itself absolute). A drive-relative path on another
// drive than the working directory's is taken from that drive's root.
std::string Absolute(std::string_view path, std::string_view working_directory);

// Whether the system may be handed `path` at all: a path on a local drive
// ("C:\..."), or relative to the working directory. Refused by their form
// alone, since opening, or even probing, any of them reaches beyond the
// local disks: a network share ("\\host\share", "//host/share", where
// Windows connects and signs in as the user), device and namespace paths
// ("\\.\", "\\?\", "\??\", and any path rooted on the current drive),
// a drive-relative path ("C:x", taken from a working directory of that drive
// that the process may not know), an alternate data stream (any ":" past
// the drive), a device name as an element (NUL, CON, COM1, LPT1, ... with
// any extension), an element ending in "." or " " (which Windows drops, so
// that it names another file), wildcards and control characters.
bool IsLocalForm(std::string_view path);

// Whether the absolute clean `path` lies below the absolute clean `directory`
// at any depth, letters compared without regard to case.
bool IsBelow(std::string_view path, std::string_view directory);

}  // namespace fontloop::gather::windows_path
