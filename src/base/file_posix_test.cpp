// The file layer with the special files a font directory may hold.
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "base/native_handle.h"
#include "base/read_file.h"
#include "base/test_descriptors_posix.h"

namespace fontloop {
namespace {

namespace fs = std::filesystem;

class SpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "file_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// None of these may block, grow without end or pass for a file: a FIFO
// without a writer, an endless device, a directory, each also behind a link.
TEST_F(SpecialFilesTest, AnythingButARegularFileIsRefusedOnceOpen) {
  ASSERT_EQ(::mkfifo(Path("x.ttf").c_str(), 0600), 0);
  fs::create_symlink(Path("x.ttf"), Path("fifo-link.ttf"));
  fs::create_symlink("/dev/zero", Path("zero.ttf"));
  fs::create_directory(Path("dir"));
  fs::create_directory_symlink(Path("dir"), Path("d.ttf"));
  for (const char* name : {"x.ttf", "fifo-link.ttf", "zero.ttf", "dir", "d.ttf"}) {
    const std::string path = Path(name);
    const auto file = File::OpenForRead(path);
    ASSERT_FALSE(file.has_value()) << name;
    EXPECT_EQ(file.error().message, "open " + path + ": not a regular file");
    EXPECT_EQ(file.error().kind, ErrorKind::kInvalid) << name;
    const auto bytes = ReadWholeFile(path);
    ASSERT_FALSE(bytes.has_value()) << name;
    EXPECT_EQ(bytes.error().message, "open " + path + ": not a regular file");
    EXPECT_EQ(bytes.error().kind, ErrorKind::kInvalid) << name;
  }

  // A link to a regular file is read as that file.
  std::ofstream(Path("real.ttf"), std::ios::binary) << "abc";
  fs::create_symlink(Path("real.ttf"), Path("link.ttf"));
  const auto linked = ReadWholeFile(Path("link.ttf"));
  ASSERT_TRUE(linked.has_value()) << linked.error().message;
  EXPECT_EQ(linked->size(), 3u);
}

// A regular file is read up to the size it reports when opened, never
// further: one that reports no size gives no bytes.
TEST_F(SpecialFilesTest, NoMoreThanTheReportedSizeIsRead) {
  const auto bytes = ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  EXPECT_TRUE(bytes->empty());
}

// What a caller must tell apart: a file that is not there (or no longer)
// is skipped, one it may not read is skipped, but a process out of
// descriptors must not pass for a missing file.
TEST_F(SpecialFilesTest, OpenErrorsCarryTheirKind) {
  std::ofstream(Path("a.ttf"), std::ios::binary) << "abc";
  const struct {
    std::string path;
    ErrorKind kind;
  } cases[] = {
      {Path("none.ttf"), ErrorKind::kNotFound},
      {Path("a.ttf/x.ttf"), ErrorKind::kNotFound},  // a file where a folder should be
      {Path(std::string(300, 'n')), ErrorKind::kInvalid},  // a name longer than any
  };
  for (const auto& c : cases) {
    const auto file = File::OpenForRead(c.path);
    ASSERT_FALSE(file.has_value()) << c.path;
    EXPECT_EQ(file.error().kind, c.kind) << file.error().message;
  }

  {
    const DescriptorsUsedUp used_up;
    const auto file = File::OpenForRead(Path("a.ttf"));
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().kind, ErrorKind::kResources) << file.error().message;
    EXPECT_EQ(file.error().message, "open " + Path("a.ttf") + ": Too many open files");
  }
  EXPECT_TRUE(File::OpenForRead(Path("a.ttf")).has_value());
}

// An owner given the descriptor it holds keeps it open: closing it there
// would leave it holding a number the next open may reuse.
// A file just written is in memory: the read gives its bytes, as far as
// they go. Once its pages are dropped, the read gives nothing and reads
// nothing (where the file system drops them and can tell).
TEST_F(SpecialFilesTest, AReadOfWhatIsInMemoryOnlyGivesWhatIsThere) {
  const std::string path = Path("x.ttf");
  std::string bytes(20000, 'f');
  std::ofstream(path, std::ios::binary) << bytes;
  auto file = File::OpenForRead(path);
  ASSERT_TRUE(file) << file.error().message;
  std::string got(8192, '\0');
  auto span = std::span(reinterpret_cast<std::uint8_t*>(got.data()), got.size());
  auto read = file->ReadAtIfInMemory(0, span);
  ASSERT_TRUE(read) << read.error().message;
  if (read->has_value()) {  // a system that cannot tell gives nothing
    EXPECT_EQ(**read, got.size());
    EXPECT_EQ(got, bytes.substr(0, got.size()));
    read = file->ReadAtIfInMemory(16384, span);
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ(**read, bytes.size() - 16384) << "a read that ends with the file";
    read = file->ReadAtIfInMemory(bytes.size(), span);
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ(**read, 0u) << "at the end";
  }
  const int fd = static_cast<int>(file->native_handle());
  ASSERT_EQ(::fdatasync(fd), 0);
  ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  got.assign(got.size(), '\0');
  read = file->ReadAtIfInMemory(0, span);
  ASSERT_TRUE(read) << read.error().message;
  if (read->has_value()) {
    // The pages stayed (a file system in memory): what is read is the file.
    EXPECT_EQ(got.substr(0, **read), bytes.substr(0, **read));
  } else {
    EXPECT_EQ(got, std::string(got.size(), '\0')) << "nothing read";
  }
}

TEST(NativeHandle, ResetWithItsOwnDescriptorLeavesItOpen) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  NativeHandle writer(ends[1]);
  {
    NativeHandle reader(ends[0]);
    EXPECT_DEBUG_DEATH(reader.reset(reader.get()), "already held");
    EXPECT_NE(::fcntl(ends[0], F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);  // closed once, when its owner went
  writer.reset();
  EXPECT_EQ(::fcntl(ends[1], F_GETFD), -1);
}

}  // namespace
}  // namespace fontloop
