#include "base/read_file.h"

#include "base/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fontloop {
namespace {

class ReadWholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("read_file_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

// Small files and large ones (which are held in memory of their own).
TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{100000}, std::size_t{(5u << 20) + 3}}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4096);
    const auto bytes = ReadWholeFile(Write("font.ttf", content));
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), content) << size;
  }
}

// One buffer read into again and again holds exactly the latest file, whether
// it is larger or smaller than the one before, and nothing after a failure.
TEST_F(ReadWholeFileTest, ABufferReadAgainHoldsTheLatestFile) {
  FileBytes buffer;
  const std::string big((3u << 20) + 5, 'b'), small = "small", other((4u << 20) + 1, 'o');
  for (const std::string* content : {&big, &small, &other, &small}) {
    ASSERT_TRUE(ReadWholeFileInto(Write("f.ttf", *content), buffer));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()) == *content)
        << content->size();
  }
  EXPECT_FALSE(ReadWholeFileInto((dir_ / "missing.ttf").string(), buffer));
  EXPECT_TRUE(buffer.empty());
  ASSERT_TRUE(ReadWholeFileInto(Write("e.ttf", ""), buffer));
  EXPECT_TRUE(buffer.empty());
}

// A file of holes claims bytes it does not hold: it is refused, not read into
// memory of its claimed size.
TEST_F(ReadWholeFileTest, SparseFileIsRefused) {
  const auto path = Write("sparse.ttf", "OTTO");
  // 1 GiB, nearly all hole: more than the service would read, and within
  // what every file system here (wine's included) lets a file claim.
  std::error_code ec;
  std::filesystem::resize_file(path, std::uintmax_t{1} << 30, ec);
  if (ec) GTEST_SKIP() << "this file system makes no 1 GiB file: " << ec.message();
  {
    const auto file = File::OpenForRead(path);
    ASSERT_TRUE(file.has_value());
    if (!file->HasHoles()) GTEST_SKIP() << "this file system keeps no holes";
  }
  FileBytes buffer;
  const auto read = ReadWholeFileInto(path, buffer);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "read " + path + ": sparse file, not read");
  EXPECT_EQ(read.error().kind, ErrorKind::kInvalid);
  EXPECT_TRUE(buffer.empty());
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
  EXPECT_EQ(bytes.error().kind, ErrorKind::kNotFound);
}

TEST_F(ReadWholeFileTest, BytesMoveWithTheirOwner) {
  auto bytes = ReadWholeFile(Write("a.ttf", "abc"));
  ASSERT_TRUE(bytes.has_value());
  FileBytes moved = std::move(*bytes);
  EXPECT_TRUE(bytes->empty());
  EXPECT_EQ(bytes->data(), nullptr);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved.data()[2], 'c');
  moved = FileBytes();
  EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace fontloop
