// The JSON of the font list, its texts written by AppendJsonString.
#pragma once

#include <string>
#include <vector>

#include "fonts/fontlib.h"

namespace fontloop {

// The array of records: nine members each, in FontInfo's order, no white space.
std::string EncodeFontList(const std::vector<const FontInfo*>& records);

}  // namespace fontloop
