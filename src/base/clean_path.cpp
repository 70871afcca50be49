/*
 * Cleans a path in one pass over its bytes, using the output as a stack of elements that ".."
 * pops.
 */
#include "base/clean_path.h"

namespace fontloop {

std::string CleanElements(std::string_view path, bool (*is_separator)(char), char separator) {
  const std::size_t n = path.size();
  const bool rooted = n > 0 && is_separator(path[0]);
  std::string out;
  out.reserve(n);
  if (rooted) out += separator;
  const std::size_t first = out.size();  // where the first element goes
  std::size_t floor = first;             // ".." removes nothing before this
  const auto ends_element = [&](std::size_t at) { return at == n || is_separator(path[at]); };
  for (std::size_t r = 0; r < n;) {
    if (is_separator(path[r])) {
      ++r;
    } else if (path[r] == '.' && ends_element(r + 1)) {
      // A final "." ends up here, so the next branch can read path[r + 1] within range.
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && ends_element(r + 2)) {
      r += 2;
      if (out.size() > floor) {
        // With '/', "a/b/.." has "a/b" in `out`: w stops at 1 and "a" is left.
        std::size_t w = out.size() - 1;
        while (w > floor && out[w] != separator) --w;
        out.resize(w);
      } else if (!rooted) {
        if (out.size() > first) out += separator;
        out += "..";
        // A kept ".." must survive later ones, so "../.." stays whole.
        floor = out.size();
      }
    } else {
      if (out.size() > first) out += separator;
      std::size_t end = r;
      while (end < n && !is_separator(path[end])) ++end;
      out.append(path.substr(r, end - r));
      r = end;
    }
  }
  return out;
}

}  // namespace fontloop
