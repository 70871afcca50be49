// The line writer over a pipe: one nobody reads makes no caller wait, and
// the lines it cannot take are counted; once read, every line comes out as
// it was given.
#include "base/line_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "base/native_handle.h"

namespace fontloop {
namespace {

struct Pipe {
  NativeHandle read_end;
  NativeHandle write_end;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
  }
  int writer() const { return static_cast<int>(write_end.get()); }
  // Everything there now.
  std::string Drain() const {
    std::string got;
    char buf[65536];
    const int fd = static_cast<int>(read_end.get());
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return got;
  }
};

TEST(LineWriter, APipeNobodyReadsMakesNoCallerWaitAndItsLinesAreCounted) {
  Pipe pipe;
  constexpr int kLines = 100000;  // some 1.7 MB: far past what a pipe holds
  {
    LineWriter writer(pipe.writer(), 64 * 1024);
    for (int i = 0; i < kLines; ++i) writer.Print("rcv listFontInfo");
    EXPECT_GT(writer.dropped(), 0u);
    EXPECT_LT(writer.dropped(), static_cast<std::uint64_t>(kLines));
    // What went into the pipe is whole lines, in order.
    const std::string got = pipe.Drain();
    ASSERT_FALSE(got.empty());
    for (std::size_t at = 0; at + 17 <= got.size(); at += 17) {
      ASSERT_EQ(got.compare(at, 17, "rcv listFontInfo\n"), 0) << at;
    }
  }
}

TEST(LineWriter, AStreamThatKeepsUpGetsEveryLineAsGiven) {
  Pipe pipe;
  std::string want;
  {
    LineWriter writer(pipe.writer(), 1 << 20);
    for (int i = 0; i < 1000; ++i) {
      const std::string line = (i % 2 ? "listFontInfo set header " : "rcv listFontInfo ") + std::to_string(i);
      writer.Print(line);
      want += line + "\n";
    }
    // The pipe holds 64 KiB: what is queued goes out as it is read.
  }
  EXPECT_EQ(pipe.Drain(), want);
}

}  // namespace
}  // namespace fontloop
