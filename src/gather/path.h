// The path rules of the platform the service runs on, for the paths it really
// opens: joining, lexical cleaning, the last element, the absolute form and
// containment. path_posix.cpp uses "/" and no volumes; the Windows build maps
// these onto windows_path.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace fontloop::gather::path {

// Whether `path` may be handed to the system at all, judged on its text
// alone, before any call opens, probes or looks it up. On Windows: a path on
// a local drive or relative to the working directory, never a share, a
// device or namespace path, a drive-relative path, a stream or a device name
// (windows_path::IsLocalForm). On POSIX: no NUL and no ".." element, the one
// element whose meaning the system decides after following the links before
// it, so that a path that lies inside a directory by its text stays inside
// it when opened (FIFOs and devices are refused once open, see File).
// The lookup, the walk and the opening of font files all ask this first.
bool IsPlain(std::string_view path);

// The error of a path that is not plain: "<verb> <path>: not a plain local path".
std::string NotPlainMessage(std::string_view verb, std::string_view path);

// Joins the elements after skipping leading empty ones, then cleans the
// result. All empty gives "".
std::string Join(std::initializer_list<std::string_view> elements);

// The path of the entry `name` (as a directory listing reports it) inside the
// clean `directory`: the same as Join({directory, name}), without re-cleaning.
std::string Child(std::string_view directory, std::string_view name);

// Lexical cleaning: one separator per run, "." dropped, ".." removing the
// element before it, no separator at the end except in a root. Nothing left
// gives ".".
std::string Clean(std::string_view path);

// The last element of a path (without trailing separators).
std::string_view LastElement(std::string_view path);

// Whether `path` names the same place whatever the working directory: "/..."
// on POSIX; "C:\..." (or a share) on Windows.
bool IsAbsolute(std::string_view path);

// Whether the two clean paths are the same text, compared the way the
// platform's file system compares names.
bool IsSame(std::string_view a, std::string_view b);

// The cleaned absolute form of `path`; none when the working directory cannot
// be read.
std::optional<std::string> Absolute(std::string_view path);

// Whether the absolute clean `path` lies below the absolute clean `directory`
// at any depth, compared the way the platform's file system compares names.
bool IsLexicallyBelow(std::string_view path, std::string_view directory);

// The directory that holds the entry a path names, as the system reaches it,
// and the entry's own name. The directory comes from the path as given, not
// from its cleaned form: "sub/../x.ttf" passes through sub even when sub is a
// link that leads elsewhere. A bare name is held by the working directory.
struct Holder {
  std::string directory;
  std::string name;
};
// None when the path ends in no name ("", ".", "..", a separator).
std::optional<Holder> SplitHolder(std::string_view path);

// The canonical absolute form with every link resolved, or none when some
// element does not exist or cannot be read.
std::optional<std::string> Resolved(std::string_view path);

// The same for what an open handle (a descriptor, or a Windows HANDLE) refers
// to: where it really is now, whatever path opened it.
std::optional<std::string> ResolvedHandle(std::intptr_t handle);

// Whether the resolved `path` is the resolved `directory` or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view directory);

// Whether opening `path` reaches an entry below `directory`: the lexical test
// above on both absolute clean forms, and the directory that holds the entry,
// with every link on the way resolved, lies at or below the resolved
// `directory`. The entry itself may be a link: links inside a font directory
// are served as the walk lists them. The answer holds only while nobody
// changes the directories on the way; what is opened afterwards is checked
// again on the opened handle (OpenContained).
bool ResolvesBelow(std::string_view path, std::string_view directory);

}  // namespace fontloop::gather::path
