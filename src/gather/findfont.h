// Which files are font files, the list of every installed one, and the lookup
// of one by the name a client sends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace fontloop::gather {

// Whether the name ends in .ttf, .ttc or .otf after Unicode simple
// lower-casing. Looks only at the text.
bool isFontFile(std::string_view name_or_path);

// Every font file below the system font directory, then below the per-user
// one, in walk order; then the registered font files outside them
// (RegisteredFonts). What the font folders refuse (no permission, gone,
// not a folder, a link) is skipped, so the worst outcome of that is an empty
// list; a folder or entry that cannot be read for want of resources
// (descriptors, memory) fails the whole list instead, which would otherwise
// be missing its files unseen.
Result<std::vector<std::string>> List();

// List over `directories` (getFontDirectories) and `registered`
// (RegisteredFonts of them), found once by a caller that needs them too,
// each path given to `found` as the walk finds it, so that the files can be
// read while the folders are still being walked. Gives the error that List
// fails with; the paths given before it stand.
Status ListEach(const std::vector<std::string>& directories, const std::vector<std::string>& registered,
                const std::function<void(std::string path)>& found);

// The path to open for a requested name. A path to a font file that lies
// inside a font directory, or to a registered font file, is given back
// unchanged; anything else is reduced to its base name and searched for by
// `find`. A name that is not plain (path::IsPlain), or lies inside no font
// directory by its text, reaches no system call.
Result<std::string> Find(std::string_view requested);

// The font file whose name equals `base_name` regardless of case (system
// directory first, then the per-user one, then the registered files in their
// order), else the one whose stem is the shortest that contains the
// requested stem (the first found on ties, the registered files last), else
// the error "cannot find font '<base_name>' in user or
// system directories".
Result<std::string> find(std::string_view base_name);

}  // namespace fontloop::gather
