#include "service/font_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gather/findfont.h"

namespace fontloop {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kDirectories = {FONTLOOP_TEST_FONTS_DIR, "/usr/share/fonts/truetype/dejavu",
                                                "/usr/share/fonts/truetype/liberation2"};

// The crafted fonts, DejaVu and Liberation (installed with the build's
// packages), and files listed again further on, whose faces replace those
// read first.
std::vector<std::string> Corpus() {
  std::vector<std::string> paths;
  for (const std::string& dir : kDirectories) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file() && gather::isFontFile(it->path().string())) paths.push_back(it->path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  const std::size_t first = paths.size();
  for (std::size_t i = 0; i < first; i += 3) paths.push_back(paths[i]);
  paths.push_back((fs::path(FONTLOOP_TEST_FONTS_DIR) / "missing.ttf").string());
  return paths;
}

// What reading the files one after another into one map gives.
std::string OneAfterAnother(const std::vector<std::string>& paths, const gather::FontDirectoryPlaces& places) {
  FontFamilyMap families;
  for (const std::string& path : paths) {
    if (const auto file = gather::OpenContained(path, places)) (void)SkFontType(*file, path, families);
  }
  return EncodeFamilies(families);
}

// Read on several threads, the list is byte for byte the one read in order:
// the same records, the same replacements, the same order of families.
TEST(ReadFontFiles, OnManyThreadsGivesTheListOfOneAfterAnother) {
  const std::vector<std::string> paths = Corpus();
  ASSERT_GT(paths.size(), 40u);
  const gather::FontDirectoryPlaces places(kDirectories);
  const std::string expected = OneAfterAnother(paths, places);
  for (unsigned threads : {1u, 2u, 5u}) {
    WorkerPool pool(threads);
    FontFamilyMap families = ReadFontFiles(paths, places, pool).value();
    EXPECT_TRUE(EncodeFamilies(families) == expected) << threads << " threads";
  }
  InlineWorkers here;
  FontFamilyMap families = ReadFontFiles(paths, places, here).value();
  EXPECT_TRUE(EncodeFamilies(families) == expected) << "on this thread alone";
}

TEST(ReadFontFiles, NoFilesGiveNoFamilies) {
  WorkerPool pool(2);
  const gather::FontDirectoryPlaces places(kDirectories);
  EXPECT_TRUE(ReadFontFiles({}, places, pool)->empty());
}

}  // namespace
}  // namespace fontloop
