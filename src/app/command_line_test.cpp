/*
 * Pins the mapping from arguments to actions and the fixed parts of the texts, leaving the
 * platform's own advice on running the service unchecked.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace fontloop {
namespace {

TEST(CommandLine, ServesWithNoArgumentsAnswersHelpAndVersionAndNothingElse) {
  using enum CommandLineAction;
  // An empty string is still an argument, so it gives kUnknown where an empty list gives kServe.
  const std::vector<std::pair<std::vector<std::string_view>, CommandLineAction>> cases = {
      {{}, kServe},
      {{"--help"}, kHelp},
      {{"-h"}, kHelp},
      {{"/?"}, kHelp},
      {{"--version"}, kVersion},
      {{"--verbose"}, kUnknown},
      {{""}, kUnknown},
      {{"--help", "--version"}, kUnknown},
  };
  for (const auto& [args, want] : cases) {
    // The empty list has no args[0] to name the failing case with.
    EXPECT_EQ(ReadCommandLine(args), want) << (args.empty() ? "(none)" : args[0]);
  }
}

TEST(CommandLine, TheMissingKeyMessageSaysWhyFirstThenHowToRunIt) {
  const std::string text = MissingKeyText("FONTLOOP_SIGN_KEY is not set");
  EXPECT_TRUE(text.starts_with("fontloop: FONTLOOP_SIGN_KEY is not set\n")) << text;
  EXPECT_NE(text.find("background service"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_EQ(VersionText(), "fontloop v1.0.2\n");
}

}  // namespace
}  // namespace fontloop
