// Reading one font file through SkFontType, as the list endpoint does, and
// how long it takes: the best of ROUNDS rounds, each on a fresh map.
//
//   bench_collection_read FILE [ROUNDS]
//
// Prints the best round's milliseconds and the faces the engine reports, so
// that a script can set them beside the process's peak memory. Built for
// Linux and for Windows (run there under wine).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fontengine.h"
#include "base/read_file.h"
#include "fonts/skfont.h"

namespace {

std::int32_t FaceCount(const std::string& path) {
  const auto bytes = fontloop::ReadWholeFile(path);
  if (!bytes) return -1;
  FontSetPtr set = openFontSet(bytes->data(), bytes->size());
  const std::int32_t count = getTypefaceCount(set);
  freeFontSet(set);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  double best = 0;
  for (int i = 0; i < rounds; ++i) {
    fontloop::FontFamilyMap map;
    const auto start = std::chrono::steady_clock::now();
    const auto status = fontloop::SkFontType(path, map);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!status) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), status.error().message.c_str());
      return 1;
    }
    best = i == 0 ? ms : std::min(best, ms);
  }
  std::printf("%.1f ms best of %d, %d faces\n", best, rounds, static_cast<int>(FaceCount(path)));
  return 0;
}
