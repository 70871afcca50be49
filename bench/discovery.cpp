// Measures the font file scan and the lookup by name over a tree of font
// files. bench/discovery.sh drives it beside `find` over the same tree.
//
//   bench_discovery make ROOT           lays out ROOT/win/Fonts (200 nested
//                                       directories, 10,000 font files) and an
//                                       empty ROOT/user/Microsoft/Windows/Fonts
//   bench_discovery list [REPEAT]       runs List
//   bench_discovery find NAME [REPEAT]  runs Find(NAME)
//
// list and find take the font directories from $windir and $localappdata as
// the service does. With REPEAT they also print the median time of one call
// inside the process, without process start-up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gather/findfont.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGroups = 20;        // top-level directories
constexpr int kDepth = 10;         // each one a chain of this many directories
constexpr int kFilesPerDir = 50;   // 20 * 10 directories * 50 = 10,000 files

int Make(const fs::path& root) {
  const fs::path fonts = root / "win" / "Fonts";
  fs::create_directories(root / "user" / "Microsoft" / "Windows" / "Fonts");
  int number = 0;
  for (int group = 0; group < kGroups; ++group) {
    fs::path dir = fonts / std::string("g").append(std::to_string(group));
    for (int level = 0; level < kDepth; ++level, dir /= std::string("d").append(std::to_string(level))) {
      fs::create_directories(dir);
      for (int i = 0; i < kFilesPerDir; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "font%05d.ttf", number++);
        std::ofstream(dir / name);
      }
    }
  }
  std::printf("%d font files in %d directories below %s\n", number, kGroups * kDepth,
              fonts.c_str());
  return 0;
}

template <class Call>
int Measure(const char* what, int repeat, Call call) {
  std::vector<double> micros;
  std::size_t size = 0;
  for (int i = 0; i < std::max(repeat, 1); ++i) {
    const auto start = std::chrono::steady_clock::now();
    size = call();
    const auto stop = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  if (repeat > 0) {
    std::sort(micros.begin(), micros.end());
    std::printf("%-28s median %9.0f us over %d calls (result size %zu)\n", what,
                micros[micros.size() / 2], repeat, size);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 3) return Make(argv[2]);
  if (command == "list" && argc <= 3) {
    const int repeat = argc == 3 ? std::atoi(argv[2]) : 0;
    return Measure("List", repeat, [] { return fontloop::gather::List().value().size(); });
  }
  if (command == "find" && (argc == 3 || argc == 4)) {
    const std::string name = argv[2];
    const int repeat = argc == 4 ? std::atoi(argv[3]) : 0;
    const std::string what = "Find(" + name + ")";
    return Measure(what.c_str(), repeat, [&name] {
      const auto found = fontloop::gather::Find(name);
      return found ? found->size() : found.error().message.size();
    });
  }
  std::fprintf(stderr, "usage: bench_discovery make ROOT | list [REPEAT] | find NAME [REPEAT]\n");
  return 2;
}
