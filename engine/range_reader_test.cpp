// The range reader: every range checked against the file's size before the
// source is asked, small reads served from the blocks already read, and the
// source's failures handed on.
#include "range_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace fontengine {
namespace {

// The failure of `got`, or `otherwise` when it succeeded.
template <class T>
Failure FailureOf(const Read<T>& got, Failure otherwise) {
  return got ? otherwise : got.error();
}

// Bytes 0, 1, 2, ... of a file of `size` bytes; counts the reads, and fails
// from the read `fail_at` on.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(std::uint64_t size) : size_(size) {}
  std::uint64_t size() const override { return size_; }
  Read<void> Fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
    EXPECT_LE(offset + into.size(), size_) << "a read past the end";
    ++reads;
    read_bytes += into.size();
    if (reads >= fail_at) return Fails(failure);
    for (std::size_t i = 0; i < into.size(); ++i) into[i] = static_cast<std::uint8_t>(offset + i);
    return {};
  }
  int reads = 0;
  std::uint64_t read_bytes = 0;
  int fail_at = 1 << 30;
  Failure failure = Failure::kReadFailed;

 private:
  std::uint64_t size_;
};

TEST(RangeReader, RangesOutsideTheFileAreNoFontAndAreNotRead) {
  CountingSource source(100000);
  RangeReader reader(source);
  ASSERT_TRUE(reader.Start());
  const int after_start = source.reads;
  const std::pair<std::uint64_t, std::size_t> outside[] = {
      {100000, 1}, {99999, 2}, {UINT64_MAX - 1, 4}, {0, 100001}, {1u << 31, 1}};
  for (const auto& [offset, length] : outside) {
    EXPECT_EQ(FailureOf(reader.View(offset, length), Failure::kReadFailed), Failure::kNotAFont) << offset;
    EXPECT_EQ(FailureOf(reader.Copy(offset, length), Failure::kReadFailed), Failure::kNotAFont) << offset;
  }
  EXPECT_EQ(source.reads, after_start);
  EXPECT_TRUE(reader.View(100000, 0));
  EXPECT_EQ(reader.View(99998, 2)->back(), static_cast<std::uint8_t>(99999));
}

TEST(RangeReader, SmallReadsNearbyShareOneRead) {
  CountingSource source(1 << 20);
  RangeReader reader(source);
  ASSERT_TRUE(reader.Start());
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(source.read_bytes, RangeReader::kFirstBlock);
  // Inside the first block: nothing more is read.
  EXPECT_EQ((*reader.View(100, 16))[0], 100);
  EXPECT_EQ(source.reads, 1);
  // Two small ranges in the same pages far off: one read of those pages.
  EXPECT_EQ((*reader.View(500000, 64))[3], static_cast<std::uint8_t>(500003));
  EXPECT_EQ((*reader.View(500100, 2))[0], static_cast<std::uint8_t>(500100));
  EXPECT_EQ(source.reads, 2);
  // A range across a page boundary is read whole.
  const auto across = reader.View(RangeReader::kPage * 200 - 3, 8);
  ASSERT_TRUE(across);
  EXPECT_EQ((*across)[7], static_cast<std::uint8_t>(RangeReader::kPage * 200 + 4));
  // A large range is read as it is.
  const std::uint64_t before = source.read_bytes;
  EXPECT_EQ(reader.Copy(600000, 100000)->size(), 100000u);
  EXPECT_EQ(source.read_bytes - before, 100000u);
}

TEST(RangeReader, AFileSmallerThanTheFirstBlockIsReadOnce) {
  CountingSource source(300);
  RangeReader reader(source);
  ASSERT_TRUE(reader.Start());
  EXPECT_EQ(reader.Copy(0, 300)->size(), 300u);
  EXPECT_TRUE(reader.View(296, 4));
  EXPECT_EQ(source.reads, 1);
}

TEST(RangeReader, TheSourcesFailuresAreHandedOn) {
  for (const Failure failure : {Failure::kReadFailed, Failure::kNoMemory}) {
    CountingSource failing_start(1 << 20);
    failing_start.fail_at = 1;
    failing_start.failure = failure;
    RangeReader reader(failing_start);
    EXPECT_EQ(FailureOf(reader.Start(), Failure::kNotAFont), failure);

    CountingSource failing_later(1 << 20);
    failing_later.fail_at = 2;
    failing_later.failure = failure;
    RangeReader later(failing_later);
    ASSERT_TRUE(later.Start());
    EXPECT_EQ(FailureOf(later.View(500000, 4), Failure::kNotAFont), failure);
    EXPECT_EQ(FailureOf(later.Copy(500000, 10000), Failure::kNotAFont), failure);
  }
}

}  // namespace
}  // namespace fontengine
