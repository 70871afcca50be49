/*
 * Checks whole-file reading against real files: the bytes, the empty case, and error text that
 * names the failing step and path. The fixture gives each test a fresh directory and removes it
 * afterwards.
 */
#include "lib/read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fontloop {
namespace {

// The process id in the directory name keeps test processes running side by side apart.
class ReadWholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("read_file_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    const auto path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  std::string content(100000, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values, zero included, before it repeats.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const auto bytes = ReadWholeFile(Write("big.ttf", content));
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
}

TEST_F(ReadWholeFileTest, EmptyFileGivesNoBytes) {
  const auto bytes = ReadWholeFile(Write("empty.ttf", ""));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->empty());
}

TEST_F(ReadWholeFileTest, MissingFileGivesThePlatformError) {
  const auto path = (dir_ / "missing.ttf").string();
  const auto bytes = ReadWholeFile(path);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().message, "open " + path + ": No such file or directory");
}

// Opening a directory read-only succeeds on Linux, so the failure surfaces at the read step.
TEST_F(ReadWholeFileTest, DirectoryGivesAReadError) {
  const auto bytes = ReadWholeFile(dir_.string());
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().message, "read " + dir_.string() + ": Is a directory");
}

// Files whose size the kernel does not announce are still read to the end.
TEST_F(ReadWholeFileTest, ReadsPastAnUnannouncedSize) {
  // Files under /proc report size 0, so all bytes come from the loop that reads past the announced
  // size.
  const auto bytes = ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  EXPECT_GT(bytes->size(), 0u);
}

}  // namespace
}  // namespace fontloop
