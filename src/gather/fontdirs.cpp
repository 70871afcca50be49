/*
 * Turns two environment variables into the ordered font directories, letting the platform step in
 * only when both are empty.
 */
#include "gather/fontdirs.h"

#include "gather/environment.h"
#include "gather/path.h"

namespace fontloop::gather {

FontDirectories ConfiguredFontDirectories() {
  const std::string windir = EnvironmentVariable("windir");
  const std::string localappdata = EnvironmentVariable("localappdata");
  if (windir.empty() && localappdata.empty()) {
    // An empty optional means the platform has no places of its own, and the relative pair below
    // applies.
    if (auto own = FontDirectoriesWithoutVariables()) return *std::move(own);
  }
  return {.paths = {path::Join({windir, "Fonts"}), path::Join({localappdata, "Microsoft", "Windows", "Fonts"})}};
}

std::vector<std::string> getFontDirectories() { return ConfiguredFontDirectories().paths; }

}  // namespace fontloop::gather
