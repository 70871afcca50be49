// The line the service writes on standard error once it has a port: where it
// serves and which font directories it reads, and a warning for each of those
// that it cannot read, so that an empty font list never goes unexplained.
// Standard output is left to the progress lines that callers read.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace fontloop {

enum class DirectoryState { kReadable, kMissing, kNotDirectory, kUnreadable };

struct FontDirectoryCheck {
  std::string shown;     // the absolute form when it can be made, else the path as configured
  bool relative;         // configured as a relative path: a variable that names it is unset
  DirectoryState state;
  std::string reason;    // for kUnreadable: the system's error
};

// Looks at one font directory the way the walk will take it: a directory,
// not a link to one.
FontDirectoryCheck CheckFontDirectory(const std::string& path);

// How the directories were chosen, as far as the report tells it.
struct FontDirectoryOrigin {
  // The desktop's usual places: any of them may well not exist until a font
  // is put there, so a missing one is only noted.
  bool desktop = false;
  // Desktop only: HOME is unusable, so no per-user directory below it is read.
  bool without_home = false;
};

// The report's text: one line naming the address and the directories, then
// one warning line per directory that cannot be read (a note for a missing
// desktop one). Every line ends in "\n".
std::string StartupReport(std::string_view address, std::span<const FontDirectoryCheck> directories,
                          FontDirectoryOrigin origin = {});

// Checks the font directories configured now and writes the report on
// standard error in one write.
void WriteStartupReport(std::string_view address);

}  // namespace fontloop
