#include "gather/fontdirs.h"

#include <gtest/gtest.h>

#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::ScopedEnv;

TEST(FontDirectories, FromTheTwoVariables) {
  const struct {
    std::optional<std::string> windir, localappdata;
    std::vector<std::string> want;
  } cases[] = {
      {"/win", "/home/u/AppData/Local",
       {"/win/Fonts", "/home/u/AppData/Local/Microsoft/Windows/Fonts"}},
      {"/win/", "/u//", {"/win/Fonts", "/u/Microsoft/Windows/Fonts"}},
      {"/w/x/..", "/", {"/w/Fonts", "/Microsoft/Windows/Fonts"}},
      {std::nullopt, std::nullopt, {"Fonts", "Microsoft/Windows/Fonts"}},
      {"", "", {"Fonts", "Microsoft/Windows/Fonts"}},
      {"rel", std::nullopt, {"rel/Fonts", "Microsoft/Windows/Fonts"}},
  };
  for (const auto& c : cases) {
    ScopedEnv windir("windir", c.windir);
    ScopedEnv localappdata("localappdata", c.localappdata);
    EXPECT_EQ(getFontDirectories(), c.want) << c.want[0];
  }
}

TEST(FontDirectories, ReadAfreshOnEveryCall) {
  ScopedEnv windir("windir", "/first");
  EXPECT_EQ(getFontDirectories()[0], "/first/Fonts");
  ScopedEnv again("windir", "/second");
  EXPECT_EQ(getFontDirectories()[0], "/second/Fonts");
}

}  // namespace
}  // namespace fontloop::gather
