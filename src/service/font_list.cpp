#include "service/font_list.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/limits.h"
#include "service/json.h"

namespace fontloop {
namespace {

// One list's files, shared by the threads that read them. Each thread takes
// the next file not yet taken; the records go to the file's own slot, so
// the order of filing does not depend on which thread read which file.
struct Reading {
  Reading(const std::vector<std::string>& paths, const gather::FontDirectoryPlaces& places, FaceDetail detail)
      : paths(paths),
        places(places),
        detail(detail),
        count(paths.size()),
        faces(count),
        ahead(count),
        taken(count, false) {}

  // Read only while a file is left to take: a thread that starts after the
  // list is done touches neither.
  const std::vector<std::string>& paths;
  const gather::FontDirectoryPlaces& places;
  const FaceDetail detail;
  const std::size_t count;
  std::vector<FaceRecords> faces;
  std::atomic<std::size_t> next = 0;

  std::mutex mutex;
  std::condition_variable idle;
  unsigned busy = 0;  // threads between taking their first file and their last
  // Files opened ahead of their turn, whose reading the system was asked to
  // start; the thread that takes the file reads through the same handle.
  // Under `mutex`: a file is opened ahead only while nobody took it yet.
  std::vector<std::optional<File>> ahead;
  std::vector<bool> taken;
  // The first shortage of resources met, which fails the list; once it is
  // set, no thread takes another file.
  std::optional<Error> short_of;
  std::atomic<bool> failed = false;

  void Fail(Error error) {
    std::lock_guard lock(mutex);
    if (!short_of) short_of = std::move(error);
    failed = true;
  }

  // Gives back the descriptors of the files opened ahead and not yet taken.
  void DropAhead() {
    std::vector<std::optional<File>> dropped;
    std::lock_guard lock(mutex);
    for (auto& file : ahead) {
      if (file) dropped.push_back(std::exchange(file, std::nullopt));
    }
  }

  // Opens file `i` through `opener` and asks the system to start reading it,
  // unless a thread took it meanwhile.
  void OpenAhead(std::size_t i, gather::ContainedOpener& opener) {
    {
      std::lock_guard lock(mutex);
      if (taken[i]) return;
    }
    auto file = opener.Open(paths[i]);
    if (!file) return;
    file->WillRead(limits::kListAheadBytes);
    std::lock_guard lock(mutex);
    if (!taken[i]) ahead[i] = *std::move(file);
  }

  // The file `i`, opened ahead or now. Files opened ahead are only a help:
  // where they took the last descriptors, they give them back for the
  // file whose turn it is.
  Result<File> Open(std::size_t i, gather::ContainedOpener& opener) {
    {
      std::lock_guard lock(mutex);
      taken[i] = true;
      if (ahead[i]) return *std::exchange(ahead[i], std::nullopt);
    }
    auto file = opener.Open(paths[i]);
    if (file || file.error().kind != ErrorKind::kResources) return file;
    DropAhead();
    return opener.Open(paths[i]);
  }

  // Reads files until none is left. The engine reads only the ranges that
  // describe each file's faces, into memory of its own that goes with the
  // file: a thread holds no buffer between files.
  void Take() noexcept {
    {
      std::lock_guard lock(mutex);
      ++busy;
    }
    {
      gather::ContainedOpener opener(places);
      for (std::size_t i = next++; i < count && !failed; i = next++) {
        try {
          if (i + limits::kListFilesAhead < count) OpenAhead(i + limits::kListFilesAhead, opener);
          // A file that may not be read, or is no font, only misses from the
          // list; the faces read before a failure stay. One that cannot be
          // opened or read for want of resources fails the list.
          const auto file = Open(i, opener);
          if (!file) {
            if (file.error().kind == ErrorKind::kResources) Fail(file.error());
            continue;
          }
          if (auto read = SkFontType(*file, paths[i], faces[i], detail);
              !read && read.error().kind == ErrorKind::kResources) {
            Fail(read.error());
          }
        } catch (const std::bad_alloc&) {
          Fail(Error{ErrorKind::kResources, "read " + paths[i] + ": out of memory"});
        } catch (...) {
          Fail(Error{ErrorKind::kIo, "read " + paths[i] + ": failed"});
        }
      }
    }
    std::lock_guard lock(mutex);
    if (--busy == 0) idle.notify_all();
  }

  // Once no file is left to take, waits for the threads still reading one.
  // A thread that starts after this finds nothing to take.
  void WaitUntilDone() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return busy == 0; });
  }
};

// Whether two faces of the family share a style name (byte for byte).
bool HasRepeatedStyle(const std::unordered_map<std::string, FontInfoBk>& faces) {
  std::unordered_set<std::string_view> seen;
  for (const auto& [postscript, record] : faces)
    if (!seen.insert(record.Style).second) return true;
  return false;
}

}  // namespace

Result<FontFamilyMap> ReadFontFiles(const std::vector<std::string>& paths, const gather::FontDirectoryPlaces& places,
                                    Workers& workers, FaceDetail detail) {
  const auto reading = std::make_shared<Reading>(paths, places, detail);
  {
    gather::ContainedOpener opener(places);
    for (std::size_t i = 0; i < std::min(limits::kListFilesAhead, paths.size()); ++i) reading->OpenAhead(i, opener);
  }
  // The other threads may start late, when the pool is busy with other
  // lists, or not before this list is done: they then find nothing to take.
  const std::size_t threads = std::min<std::size_t>(workers.size(), paths.size());
  for (std::size_t i = 1; i < threads; ++i) workers.Post([reading] { reading->Take(); });
  reading->Take();
  reading->WaitUntilDone();
  reading->DropAhead();
  if (reading->short_of) return std::unexpected(std::move(*reading->short_of));

  FontFamilyMap families;
  for (FaceRecords& faces : reading->faces) FileRecords(std::move(faces), families);
  return families;
}

namespace {

// The records in the list's order, each family's together; a family whose
// styles repeat shows every face by its fallback style.
std::vector<const FontInfoBk*> ListedRecords(FontFamilyMap& families) {
  std::vector<const FontInfoBk*> records;
  for (auto& [family, faces] : families) {
    const bool repeated = HasRepeatedStyle(faces);
    for (auto& [postscript, record] : faces) {
      if (repeated) record.Style = record.StyleBk;
      records.push_back(&record);
    }
  }
  return records;
}

}  // namespace

std::string EncodeFamilies(FontFamilyMap& families) {
  const auto listed = ListedRecords(families);
  return EncodeFontList(std::vector<const FontInfo*>(listed.begin(), listed.end()));
}

std::string EncodeFaces(FontFamilyMap& families) { return EncodeFaceList(ListedRecords(families)); }

}  // namespace fontloop
