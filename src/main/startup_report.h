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

// The report's text: one line naming the address and the directories, then
// one warning line per directory that cannot be read. Every line ends in "\n".
std::string StartupReport(std::string_view address, std::span<const FontDirectoryCheck> directories);

// Checks the font directories configured now and writes the report on
// standard error in one write.
void WriteStartupReport(std::string_view address);

}  // namespace fontloop
