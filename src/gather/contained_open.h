// Opening a font file so that whether it may be read is decided on what was
// opened, not on a path that may change meanwhile. The one rule for the font
// list and the font file endpoint alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "gather/held_directory.h"

namespace fontloop::gather {

// The font directories as they really are, links resolved: found once, for
// all the files of one request. A directory that does not exist has no place.
// With them, the registered font files outside them (RegisteredFonts), by
// their clean absolute paths.
class FontDirectoryPlaces {
 public:
  explicit FontDirectoryPlaces(const std::vector<std::string>& directories,
                               std::vector<std::string> registered = {});
  // Whether the resolved `place` is one of the directories or lies below one.
  bool Hold(const std::string& place) const;
  // Whether `path`, made absolute, is one of the registered files.
  bool IsRegistered(const std::string& path) const;

 private:
  std::vector<std::string> places_;
  std::vector<std::string> registered_;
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
// A registered file outside the font directories is opened the same way,
// through its own folder, and taken only when it begins like a font file or
// a collection. A path that is not plain (path::IsPlain) is refused before
// anything is opened. Otherwise "open <path>: not inside a font directory",
// "open <path>: not a regular file", "open <path>: not a font file", "open
// <path>: not a plain local path" or the platform's error.
Result<File> OpenContained(const std::string& path, const FontDirectoryPlaces& places);
Result<File> OpenContained(const std::string& path, const std::vector<std::string>& directories);

// OpenContained for many files one after another, as a list reads them: the
// directory of the last file stays held, with what was found of where it
// lies, so the next file of the same folder (the walk lists a folder's files
// together) is opened through it without opening and placing the folder
// again. One opener serves one thread for one request.
class ContainedOpener {
 public:
  explicit ContainedOpener(const FontDirectoryPlaces& places) : places_(places) {}
  Result<File> Open(const std::string& path);

 private:
  const FontDirectoryPlaces& places_;
  std::string held_path_;
  std::optional<HeldDirectory> held_;
  bool held_inside_ = false;
};

}  // namespace fontloop::gather
