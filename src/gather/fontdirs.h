// Where the installed fonts lie.
#pragma once

#include <string>
#include <vector>

namespace fontloop::gather {

// The system font directory ($windir joined with Fonts), then the per-user one
// ($localappdata joined with Microsoft, Windows, Fonts). The environment is
// read afresh on every call; an unset variable counts as empty, which leaves
// a path relative to the working directory.
std::vector<std::string> getFontDirectories();

}  // namespace fontloop::gather
