// The list out of descriptors: an error, never a shorter list.
#include "service/font_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/test_descriptors_posix.h"

namespace fontloop {
namespace {

TEST(ReadFontFiles, FilesThatCannotBeOpenedForWantOfDescriptorsFailTheList) {
  const std::vector<std::string> directories = {FONTLOOP_TEST_FONTS_DIR};
  const gather::FontDirectoryPlaces places(directories);
  const std::vector<std::string> paths = {std::string(FONTLOOP_TEST_FONTS_DIR) + "/" + "heavy_narrow.ttf",
                                          std::string(FONTLOOP_TEST_FONTS_DIR) + "/" + "light_wide.ttf"};
  WorkerPool pool(2);
  // With descriptors to spare the same files and pool give a list, so the failure below comes from
  // the shortage alone.
  ASSERT_TRUE(ReadFontFiles(paths, places, pool).has_value());
  // Starts out holding an empty map, so the assertion on it passes only if the second read fails.
  Result<FontFamilyMap> families;
  {
    // Lives only for this block, so the assertions run after it is gone.
    const DescriptorsUsedUp used_up;
    families = ReadFontFiles(paths, places, pool);
  }
  ASSERT_FALSE(families.has_value()) << "a list that silently misses its files";
  EXPECT_EQ(families.error().kind, ErrorKind::kResources) << families.error().message;
}

}  // namespace
}  // namespace fontloop
