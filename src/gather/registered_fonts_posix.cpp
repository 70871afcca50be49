#include "gather/registered_fonts.h"

namespace fontloop::gather {

// Linux desktops register fonts by putting them into the font directories.
std::vector<std::string> RegisteredFontValues(std::string_view) { return {}; }

bool IsOnFixedDrive(std::string_view) { return true; }

}  // namespace fontloop::gather
