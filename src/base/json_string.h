// A text as a JSON string, by the service's escaping rules: every answer
// that carries text in JSON writes it with this one encoder.
#pragma once

#include <string>
#include <string_view>

namespace fontloop {

// Appends s as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace fontloop
