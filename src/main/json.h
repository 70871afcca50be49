// The JSON of the font list: one small encoder with the service's escaping rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/fontlib.h"

namespace fontloop {

// Appends s as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view s);

// The array of records: nine members each, in FontInfo's order, no white space.
std::string EncodeFontList(const std::vector<const FontInfo*>& records);

}  // namespace fontloop
