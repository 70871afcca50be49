/*
 * Builds the desktop's directory list from HOME and XDG_DATA_HOME, system places first; the list
 * is made from plain arguments, and only the wrapper reads the environment.
 */
#include "gather/environment.h"
#include "gather/fontdirs.h"
#include "gather/path.h"

namespace fontloop::gather {

FontDirectories DesktopFontDirectories(std::string_view home, std::string_view xdg_data_home) {
  // The emptiness test must come first, since front() on an empty view is undefined.
  const auto absolute = [](std::string_view p) { return !p.empty() && p.front() == '/'; };
  FontDirectories directories{.paths = {"/usr/share/fonts", "/usr/local/share/fonts"}, .desktop = true};
  const bool has_home = absolute(home);
  if (absolute(xdg_data_home)) {
    directories.paths.push_back(path::Join({xdg_data_home, "fonts"}));
  } else if (has_home) {
    directories.paths.push_back(path::Join({home, ".local", "share", "fonts"}));
  }
  // Independent of XDG_DATA_HOME, which replaces only ~/.local/share.
  if (has_home) directories.paths.push_back(path::Join({home, ".fonts"}));
  directories.without_home = !has_home;
  return directories;
}

std::optional<FontDirectories> FontDirectoriesWithoutVariables() {
  return DesktopFontDirectories(EnvironmentVariable("HOME"), EnvironmentVariable("XDG_DATA_HOME"));
}

}  // namespace fontloop::gather
