// Reading every face of a font corpus through SkFontType, beside the least a
// program can do for the same: read each file whole and open each face with
// FreeType. Rounds of the two alternate in one process.
//
//   fonts_read_bench reader|minimal|both LIST_FILE [ROUNDS]
//
// LIST_FILE holds one font path a line. "reader" and "minimal" run one round
// of that side alone (for peak-memory measurement); "both" runs a warm-up
// round of each, then ROUNDS rounds of each, alternating, and prints medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/skfont.h"

namespace {

struct Round {
  double ms;
  long faces;
  long failures;
};

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Round ReaderRound(const std::vector<std::string>& paths) {
  const auto start = Clock::now();
  // As the list endpoint does: one map for the whole pass.
  fontloop::FontFamilyMap map;
  long failures = 0;
  for (const auto& path : paths) {
    if (!fontloop::SkFontType(path, map)) ++failures;
  }
  long faces = 0;
  for (const auto& [family, records] : map) faces += static_cast<long>(records.size());
  return {MsSince(start), faces, failures};
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the file whole, opens face 0 to learn the count, then every other face.
long MinimalFile(FT_Library library, const std::string& path, long& failures) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return ++failures, 0;
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  std::unique_ptr<FT_Byte[]> data(new FT_Byte[static_cast<std::size_t>(size)]);
  if (std::fread(data.get(), 1, static_cast<std::size_t>(size), file.get()) != static_cast<std::size_t>(size)) {
    return ++failures, 0;
  }
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, data.get(), size, 0, &face) != 0) return ++failures, 0;
  const long count = face->num_faces;
  FT_Done_Face(face);
  long opened = 1;
  for (long i = 1; i < count; ++i) {
    if (FT_New_Memory_Face(library, data.get(), size, i, &face) != 0) {
      ++failures;
      continue;
    }
    FT_Done_Face(face);
    ++opened;
  }
  return opened;
}

Round MinimalRound(const std::vector<std::string>& paths) {
  const auto start = Clock::now();
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  long faces = 0;
  long failures = 0;
  for (const auto& path : paths) faces += MinimalFile(library, path, failures);
  FT_Done_FreeType(library);
  return {MsSince(start), faces, failures};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Print(const char* name, const Round& r) {
  std::printf("%-8s %9.1f ms  %5ld faces  %ld failures\n", name, r.ms, r.faces, r.failures);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s reader|minimal|both LIST_FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  std::vector<std::string> paths;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) paths.push_back(line);
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;

  if (mode == "reader") {
    Print("reader", ReaderRound(paths));
    return 0;
  }
  if (mode == "minimal") {
    Print("minimal", MinimalRound(paths));
    return 0;
  }
  if (mode != "both") return 2;

  ReaderRound(paths);  // warm the page cache and the allocator
  MinimalRound(paths);
  std::vector<double> reader_ms, minimal_ms;
  Round reader{}, minimal{};
  for (int i = 0; i < rounds; ++i) {
    minimal = MinimalRound(paths);
    reader = ReaderRound(paths);
    minimal_ms.push_back(minimal.ms);
    reader_ms.push_back(reader.ms);
  }
  std::printf("%zu files, %d rounds each, alternating\n", paths.size(), rounds);
  std::printf("minimal  median %9.1f ms  (%ld faces opened, %ld failures)\n", Median(minimal_ms), minimal.faces,
              minimal.failures);
  std::printf("reader   median %9.1f ms  (%ld records filed, %ld files failed)\n", Median(reader_ms), reader.faces,
              reader.failures);
  std::printf("ratio reader/minimal %.3f\n", Median(reader_ms) / Median(minimal_ms));
  return 0;
}
