// For tests: the objects of a JSON array, as the service writes them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fontloop {

// The top-level objects (and arrays) of the JSON array `array`, as written.
// Strings are skipped whole, so a brace inside a name does not count, and
// objects that nest (the face list's axes and names) stay whole.
inline std::vector<std::string> JsonArrayObjects(const std::string& array) {
  std::vector<std::string> objects;
  int depth = 0;
  bool in_string = false;
  std::size_t start = 0;
  for (std::size_t i = 1; i + 1 < array.size(); ++i) {
    const char c = array[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (depth++ == 0) start = i;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) objects.push_back(array.substr(start, i + 1 - start));
    }
  }
  return objects;
}

}  // namespace fontloop
