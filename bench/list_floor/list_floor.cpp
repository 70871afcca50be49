// The warm floor of a font list: what no list of these files can do without.
// One process reads every font file under DIR whole into one buffer that it
// reuses, and opens every face of each with one FreeType library; the best
// of PASSES passes is printed. The file names are gathered before the clock
// starts, so the walk is not part of the figure.
//
//   bench_list_floor DIR [PASSES]     (default 3)
//
// Prints one line: "floor: BEST ms best of PASSES (FILES files, FACES faces, BYTES bytes)".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

struct Pass {
  double ms = 0;
  long faces = 0;
  long long bytes = 0;
};

bool IsFontName(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// Reads the file whole into `buffer`, growing it only when a file is larger
// than any before; gives the size read, or -1.
long long ReadInto(const std::string& path, std::vector<unsigned char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || static_cast<std::size_t>(size) > buffer.size()) {
    if (size >= 0) buffer.resize(static_cast<std::size_t>(size));
  }
  long long filled = 0;
  while (size >= 0 && filled < size) {
    const ssize_t n = ::pread(fd, buffer.data() + filled, static_cast<std::size_t>(size - filled), filled);
    if (n <= 0) break;
    filled += n;
  }
  ::close(fd);
  return size < 0 ? -1 : filled;
}

Pass OnePass(FT_Library library, const std::vector<std::string>& paths, std::vector<unsigned char>& buffer) {
  const auto start = std::chrono::steady_clock::now();
  Pass pass;
  for (const std::string& path : paths) {
    const long long size = ReadInto(path, buffer);
    if (size <= 0) continue;
    pass.bytes += size;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, buffer.data(), static_cast<FT_Long>(size), 0, &face) != 0) continue;
    const long count = face->num_faces;
    FT_Done_Face(face);
    ++pass.faces;
    for (long i = 1; i < count; ++i) {
      if (FT_New_Memory_Face(library, buffer.data(), static_cast<FT_Long>(size), i, &face) != 0) continue;
      FT_Done_Face(face);
      ++pass.faces;
    }
  }
  pass.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [PASSES]\n", argv[0]);
    return 2;
  }
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(argv[1], ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && IsFontName(it->path())) paths.push_back(it->path().string());
  }
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  std::sort(paths.begin(), paths.end());

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 1;
  std::vector<unsigned char> buffer;
  Pass best;
  for (int i = 0; i < passes; ++i) {
    const Pass pass = OnePass(library, paths, buffer);
    if (i == 0 || pass.ms < best.ms) best = pass;
  }
  FT_Done_FreeType(library);
  std::printf("floor: %.1f ms best of %d (%zu files, %ld faces, %lld bytes)\n", best.ms, passes, paths.size(),
              best.faces, best.bytes);
  return 0;
}
