// The file layer with what a path can name on Windows besides a file.
#include "base/file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/read_file.h"
#include "base/win_handle.h"

namespace fontloop {
namespace {

// A device and a pipe are refused once open, before anything is read; a
// directory does not open at all.
TEST(WindowsFile, AnythingButARegularFileIsRefused) {
  const std::string pipe = "\\\\.\\pipe\\fontloop-file-test-" + std::to_string(GetCurrentProcessId());
  const ScopedHandle server = TakeHandle(CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 4096,
                                                          4096, 0, nullptr));
  ASSERT_TRUE(server);
  for (const std::string& path : {std::string("NUL"), pipe}) {
    const auto file = File::OpenForRead(path);
    ASSERT_FALSE(file.has_value()) << path;
    EXPECT_EQ(file.error().message, "open " + path + ": not a regular file");
    EXPECT_EQ(file.error().kind, ErrorKind::kInvalid);
  }
  const std::string directory = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(File::OpenForRead(directory).has_value());
  EXPECT_FALSE(ReadWholeFile(directory).has_value());
}

// A file that is not there, or a folder on its way that is not, is told from
// other failures by its kind.
TEST(WindowsFile, MissingFilesAreNotFound) {
  const auto folder = std::filesystem::temp_directory_path() / ("fontloop-kind-" + std::to_string(GetCurrentProcessId()));
  for (const auto& path : {folder / "x.ttf", folder / "no" / "x.ttf"}) {
    const auto file = File::OpenForRead(path.string());
    ASSERT_FALSE(file.has_value()) << path;
    EXPECT_EQ(file.error().kind, ErrorKind::kNotFound) << file.error().message;
  }
}

// An owner given the handle it holds keeps it open.
TEST(ScopedHandle, ResetWithItsOwnHandleLeavesItOpen) {
  ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  DWORD flags = 0;
  EXPECT_DEBUG_DEATH(event.reset(event.get()), "already held");
  EXPECT_TRUE(GetHandleInformation(event.get(), &flags));
  EXPECT_TRUE(SetEvent(event.get()));
}

}  // namespace
}  // namespace fontloop
