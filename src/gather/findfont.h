// Which files are font files, the list of every installed one, and the lookup
// of one by the name a client sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"

namespace fontloop::gather {

// Whether the name ends in .ttf, .ttc or .otf after Unicode simple
// lower-casing. Looks only at the text.
bool isFontFile(std::string_view name_or_path);

// Every font file below the system font directory, then below the per-user
// one, in walk order. Unreadable parts are skipped; the worst outcome is an
// empty list.
std::vector<std::string> List();

// The path to open for a requested name. A path to a font file that lies
// inside a font directory is given back unchanged; anything else is reduced
// to its base name and searched for by `find`.
Result<std::string> Find(std::string_view requested);

// The font file whose name equals `base_name` regardless of case (system
// directory first), else the one whose stem is the shortest that contains the
// requested stem, else the error "cannot find font '<base_name>' in user or
// system directories".
Result<std::string> find(std::string_view base_name);

}  // namespace fontloop::gather
