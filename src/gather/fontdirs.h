// Where the installed fonts lie.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fontloop::gather {

// The font directories in the order the scan and the lookup take them: the
// system's first, then the user's. Which ones they are is decided here alone,
// for the list, the lookup, the containment check and the start-up report.
struct FontDirectories {
  std::vector<std::string> paths;
  // Neither windir nor localappdata is set, and the platform has places of
  // its own for fonts (a Linux desktop's): those are the directories.
  bool desktop = false;
  // Desktop only: HOME is unset or not an absolute path, so the per-user
  // directories below it are left out.
  bool without_home = false;
};

// When windir or localappdata is set (to anything but the empty text): the
// system font directory $windir joined with Fonts, then the per-user one,
// $localappdata joined with Microsoft, Windows, Fonts; an unset variable
// counts as empty and leaves a path relative to the working directory. When
// neither is set, the platform's own places where it has them (see
// FontDirectoriesWithoutVariables), else those same two relative paths. The
// environment is read afresh on every call.
FontDirectories ConfiguredFontDirectories();

// ConfiguredFontDirectories().paths.
std::vector<std::string> getFontDirectories();

// The platform's font directories for a process that sets neither windir nor
// localappdata: none on Windows (the two relative paths stay); on Linux the
// desktop's, from HOME and XDG_DATA_HOME.
std::optional<FontDirectories> FontDirectoriesWithoutVariables();

// A Linux desktop's font directories (POSIX builds only): /usr/share/fonts and
// /usr/local/share/fonts, where the system's packages put fonts, then
// `xdg_data_home`/fonts (or `home`/.local/share/fonts) and `home`/.fonts, where
// the desktop's font installers put the user's. Only an absolute
// `xdg_data_home` counts, as the XDG base directory rules say, and only an
// absolute `home`.
FontDirectories DesktopFontDirectories(std::string_view home, std::string_view xdg_data_home);

}  // namespace fontloop::gather
