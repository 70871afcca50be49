// The line writer over a pipe: one nobody reads makes no caller wait, and
// the lines it cannot take are counted; once read, every line comes out as
// it was given.
#include "base/line_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace fontloop {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end = ends[0];
    write_end = ends[1];
  }
  ~Pipe() {
    ::close(read_end);
    ::close(write_end);
  }
  // Everything there now.
  std::string Drain() const {
    std::string got;
    char buf[65536];
    ::fcntl(read_end, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(read_end, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return got;
  }
};

TEST(LineWriter, APipeNobodyReadsMakesNoCallerWaitAndItsLinesAreCounted) {
  Pipe pipe;
  constexpr int kLines = 100000;  // some 1.7 MB: far past what a pipe holds
  {
    LineWriter writer(pipe.write_end, 64 * 1024);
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
    LineWriter writer(pipe.write_end, 1 << 20);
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
