// The depth-first walk of a directory tree that the scan and the lookup share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fontloop::gather {

struct EntryAttributes {
  std::string_view name;  // the last element of the path, as the file system reports it
  bool is_directory;      // never true for a link or junction
};

enum class WalkStep { kContinue, kStop };

// Called once per entry with its path. `attributes` is null when they could
// not be read; `error` is set when the entry's attributes or, for a
// directory, its listing could not be read.
using WalkVisitor = std::function<WalkStep(const std::string& path, const EntryAttributes* attributes,
                                           const Error* error)>;

// Reports `root`, then, when it is a directory that is not a link, every
// entry below it: each directory before its content, names in ascending byte
// order, a subdirectory's whole content before its next sibling. Links are
// reported and never entered. A folder is entered once at most, known by its
// identity (DirectoryIdentity), so no walk can go in a circle, even where
// the platform shows a link as a plain folder; nor deeper than limits::kMaxWalkDepth.
// A folder not entered for either reason is reported with an error. Errors
// are reported and skipped; only the visitor can end the walk early.
void Walk(std::string_view root, const WalkVisitor& visit);

}  // namespace fontloop::gather
