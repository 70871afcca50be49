// The faces the shared rules list against the platform's own engine
// (FreeType on Linux, DirectWrite on Windows), which the list does not ask:
// on the crafted fonts and the fuzz corpora, every face the rules list, the
// platform's engine opens.
#include "platform_engine.h"

#include "engine_test_support.h"
#include "rules_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fontengine {
namespace {

// Faces of a collection looked at: the platform's engine reads a
// collection's offsets anew for each face.
constexpr std::uint32_t kFacesLookedAt = 16;

TEST(PlatformEngine, OpensEveryFaceTheRulesList) {
  std::vector<std::string> files;
  for (const std::string& dir : {std::string(FONTLOOP_TEST_FONTS_DIR), std::string(FONTLOOP_FUZZ_CORPUS_DIR) + "/engine",
                                std::string(FONTLOOP_FUZZ_CORPUS_DIR) + "/sfnt"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().string());
  }
  int listed = 0;
  for (const auto& path : files) {
    const auto bytes = engine_test::Slurp(path);
    if (bytes.empty()) continue;
    InMemory memory(bytes);
    const auto file = memory.Open();
    if (!file) continue;
    const auto engine = NewPlatformEngine(bytes);
    ASSERT_TRUE(engine);
    for (std::uint32_t i = 0; i < std::min(file->face_count(), kFacesLookedAt); ++i) {
      const auto face = memory.FaceAt(*file, i);
      if (!face || !memory.Describe(*face)) continue;
      EXPECT_TRUE(engine->Opens(face->offset(), i)) << path << " face " << i;
      ++listed;
    }
  }
  EXPECT_GT(listed, 60);
}

}  // namespace
}  // namespace fontengine
