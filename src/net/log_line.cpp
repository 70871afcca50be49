/*
 * Gathers the parts into one line of bounded length on the stack and hands it to standard error in
 * a single call.
 */
#include "net/log_line.h"

#include <cstdio>

namespace fontloop::net {

void LogLine(std::initializer_list<std::string_view> parts) noexcept {
  constexpr std::string_view kPrefix = "fontloop: ";
  constexpr std::string_view kCut = "...";
  char line[400];
  constexpr std::size_t kRoom = sizeof line - kCut.size() - 1;  // the cut mark and the line feed always fit
  std::size_t n = kPrefix.copy(line, kPrefix.size());
  bool cut = false;
  for (const std::string_view part : parts) {
    for (const char c : part) {
      // Reached only with a byte still to store: text of exactly 396 bytes, prefix included, gets
      // no cut mark.
      if (n == kRoom) {
        cut = true;
        break;
      }
      const auto byte = static_cast<unsigned char>(c);
      line[n++] = byte < 0x20 || byte == 0x7F ? '?' : c;
    }
  }
  if (cut) n += kCut.copy(line + n, kCut.size());
  line[n++] = '\n';
  std::fwrite(line, 1, n, stderr);
}

}  // namespace fontloop::net
