// Opening a font file so that whether it may be read is decided on what was
// opened, not on a path that may change meanwhile. The one rule for the font
// list and the font file endpoint alike.
#pragma once

#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/file.h"

namespace fontloop::gather {

// The font directories as they really are, links resolved: found once, for
// all the files of one request. A directory that does not exist has no place.
class FontDirectoryPlaces {
 public:
  explicit FontDirectoryPlaces(const std::vector<std::string>& directories);
  // Whether the resolved `place` is one of the directories or lies below one.
  bool Hold(const std::string& place) const;

 private:
  std::vector<std::string> places_;
};

// Opens `path` for reading when:
//  - the directory that holds it, as actually opened, lies at or below one of
//    the font directories (a folder on the way that is, or is swapped for, a
//    link to elsewhere is caught, whenever the swap happens; so is a folder
//    that the platform shows in place of a link, as wine does);
//  - it is a regular file (see File), reached through that directory, the
//    last element followed when it is a link;
//  - and the file as opened (the place its descriptor or handle names) lies
//    inside a font directory too, or begins with the signature of a font
//    file or a collection: a link in a font directory serves a font file
//    from anywhere, and nothing else from outside.
// Otherwise "open <path>: not inside a font directory", "open <path>: not a
// regular file" or the platform's error.
Result<File> OpenContained(const std::string& path, const FontDirectoryPlaces& places);
Result<File> OpenContained(const std::string& path, const std::vector<std::string>& directories);

}  // namespace fontloop::gather
