/*
 * Reduces the registered values to font files that the walk would miss. RegisteredFontPaths
 * decides by text, and RegisteredFonts feeds it the system's values and then drops files on other
 * drives, so the system is asked only about paths that passed.
 */
#include "gather/registered_fonts.h"

#include <algorithm>

#include "gather/findfont.h"
#include "gather/path.h"

namespace fontloop::gather {

std::vector<std::string> RegisteredFontPaths(const std::vector<std::string>& values,
                                             const std::vector<std::string>& directories) {
  std::vector<std::string> absolute_directories;
  for (const std::string& directory : directories) {
    if (!path::IsPlain(directory)) continue;
    // A directory that is not plain or cannot be made absolute excludes nothing, so values inside
    // it are kept.
    if (auto absolute = path::Absolute(directory)) absolute_directories.push_back(*std::move(absolute));
  }
  std::vector<std::string> paths;
  for (const std::string& value : values) {
    // A bare name ("arial.ttf") means a file of the system font directory,
    // which the walk reads; a relative path means nothing sure.
    if (!path::IsPlain(value) || !path::IsAbsolute(value) || !isFontFile(value)) continue;
    // Cleaning comes before both comparisons, since they look at text:
    // "C:\Tools\..\Windows\Fonts\a.ttf" shows its folder only afterwards.
    const std::string clean = path::Clean(value);
    if (std::ranges::any_of(absolute_directories,
                            [&](const std::string& directory) { return path::IsLexicallyBelow(clean, directory); })) {
      continue;
    }
    // The first spelling wins, and the order of the values is preserved.
    if (std::ranges::any_of(paths, [&](const std::string& seen) { return path::IsSame(seen, clean); })) continue;
    paths.push_back(clean);
  }
  return paths;
}

std::vector<std::string> RegisteredFonts(const std::vector<std::string>& directories) {
  std::vector<std::string> paths = RegisteredFontPaths(RegisteredFontValues(), directories);
  std::erase_if(paths, [](const std::string& path) { return !IsOnFixedDrive(path); });
  return paths;
}

}  // namespace fontloop::gather
