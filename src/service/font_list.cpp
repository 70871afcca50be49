#include "service/font_list.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/limits.h"
#include "service/json.h"

namespace fontloop {
namespace {

// How many files the walk finds before it hands them to the readers: few
// enough that the readers start at once, enough that handing over is rare.
constexpr std::size_t kPublishEvery = 32;

// One list's files, shared by the threads that read them and the walk that
// finds them. The walk publishes the files as it finds them; each thread
// takes the next file not yet taken, waiting while the walk is behind; the
// records go to the file's own slot and are filed into the family map in
// the files' order as soon as every file before them is read, so the order
// of filing does not depend on which thread read which file, and filing
// goes on while the last files are read.
struct Reading {
  Reading(const gather::FontDirectoryPlaces& places, FaceDetail detail) : places(places), detail(detail) {}

  // Where a file stands. Only the file whose turn it is, or one opened ahead
  // of it, holds a descriptor.
  enum class Turn : std::uint8_t { kWaiting, kOpening, kTaken, kRead };

  const gather::FontDirectoryPlaces& places;
  const FaceDetail detail;

  std::mutex mutex;
  std::condition_variable more;  // a file published, the walk ended, or the list failed
  // Under `mutex`. A deque keeps its elements where they are as it grows, so
  // a thread reads its file's path and fills its slot outside the lock.
  std::deque<std::string> paths;
  std::deque<FaceRecords> faces;
  std::deque<Turn> turns;
  // Files opened ahead of their turn, whose reading the system was asked to
  // start; the thread that takes the file reads through the same handle.
  std::deque<std::optional<File>> ahead;
  // Whether the file opened ahead was given the advice to fetch it.
  std::deque<bool> advised;
  std::size_t next = 0;   // the first file not taken
  bool walked = false;    // no file is published after those in `paths`
  // Whether the last file read without the advice was in memory already.
  std::atomic<bool> in_memory = false;
  std::size_t filed = 0;  // the files before this one are filed
  bool filing = false;    // a thread is filing; only it touches `families`
  FontFamilyMap families;
  // The first shortage of resources met, which fails the list; once it is
  // set, no thread takes another file.
  std::optional<Error> short_of;

  void Fail(Error error) {
    std::lock_guard lock(mutex);
    if (!short_of) short_of = std::move(error);
    more.notify_all();
  }

  // Adds the files the walk found, in its order.
  void Publish(std::vector<std::string>& found) {
    {
      std::lock_guard lock(mutex);
      for (std::string& path : found) {
        paths.push_back(std::move(path));
        faces.emplace_back();
        turns.push_back(Turn::kWaiting);
        ahead.emplace_back();
        advised.push_back(false);
      }
      more.notify_all();
    }
    found.clear();
  }

  // Ends the walk: the threads waiting for a file stop once none is left.
  void EndWalk() {
    std::lock_guard lock(mutex);
    walked = true;
    more.notify_all();
  }

  // Gives back the descriptors of the files opened ahead and not yet taken.
  void DropAhead() {
    std::vector<std::optional<File>> dropped;
    std::lock_guard lock(mutex);
    for (auto& file : ahead) {
      if (file) dropped.push_back(std::exchange(file, std::nullopt));
    }
  }

  // A file claimed for opening ahead: its slot and its path.
  struct Claimed {
    std::size_t slot;
    const std::string* path;
  };

  // Under `mutex`: claims for opening ahead at most `most` of the files up
  // to kListFilesAhead past the first not taken that nobody claimed yet.
  std::vector<Claimed> ClaimAhead(std::size_t most) {
    std::vector<Claimed> claimed;
    const std::size_t end = std::min(paths.size(), next + limits::kListFilesAhead);
    for (std::size_t i = next; i < end && claimed.size() < most; ++i) {
      if (turns[i] == Turn::kWaiting && !ahead[i]) {
        turns[i] = Turn::kOpening;
        claimed.push_back({i, &paths[i]});
      }
    }
    return claimed;
  }

  // Opens the claimed files through `opener` and, unless the files lately
  // read were in memory already, asks the system to start reading them. A
  // file whose turn came meanwhile is opened by its taker. One file in
  // kListFilesAhead is never advised: its first read tells whether the files
  // are in memory, which the advice itself would make them look.
  void OpenAhead(const std::vector<Claimed>& claimed, gather::ContainedOpener& opener) {
    for (const Claimed& c : claimed) {
      auto file = opener.Open(*c.path);
      const bool advise = file && c.slot % limits::kListFilesAhead != 0 && !in_memory.load(std::memory_order_relaxed);
      if (advise) file->WillRead(limits::kListAheadBytes);
      std::lock_guard lock(mutex);
      if (turns[c.slot] == Turn::kOpening) {
        turns[c.slot] = Turn::kWaiting;
        if (file) {
          ahead[c.slot] = *std::move(file);
          advised[c.slot] = advise;
        }
      }
    }
  }

  // After the walk published files: when the readers have caught up with
  // it, nobody opened the new files ahead, so the walk does.
  void OpenAheadOfReaders(gather::ContainedOpener& opener) {
    std::vector<Claimed> claimed;
    {
      std::lock_guard lock(mutex);
      claimed = ClaimAhead(limits::kListFilesAhead);
    }
    OpenAhead(claimed, opener);
  }

  // The file `path`, opened ahead or now. Files opened ahead are only a help:
  // where they took the last descriptors, they give them back for the
  // file whose turn it is.
  Result<File> Open(std::optional<File>& opened_ahead, const std::string& path, gather::ContainedOpener& opener) {
    if (opened_ahead) return *std::move(opened_ahead);
    auto file = opener.Open(path);
    if (file || file.error().kind != ErrorKind::kResources) return file;
    DropAhead();
    return opener.Open(path);
  }

  // Marks file `i` read and, unless another thread is filing, files every
  // read file that has no file before it left to read.
  void Read(std::size_t i) {
    std::unique_lock lock(mutex);
    turns[i] = Turn::kRead;
    if (filing) return;
    filing = true;
    try {
      while (filed < paths.size() && turns[filed] == Turn::kRead) {
        FaceRecords& records = faces[filed++];
        lock.unlock();
        FileRecords(std::move(records), families);
        FaceRecords().swap(records);
        lock.lock();
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      filing = false;
      throw;
    }
    filing = false;
  }

  // Runs `feed`, handing the files it gives to the readers in small batches,
  // and ends the walk however the feed ends: a feed that fails fails the list.
  void Walk(const PathFeed& feed) noexcept {
    gather::ContainedOpener opener(places);
    std::vector<std::string> found;
    Status walked;
    try {
      walked = feed([&](std::string path) {
        found.push_back(std::move(path));
        if (found.size() == kPublishEvery) {
          Publish(found);
          OpenAheadOfReaders(opener);
        }
      });
      Publish(found);
    } catch (const std::bad_alloc&) {
      walked = fontloop::Fail(ErrorKind::kResources, "list the font files: out of memory");
    } catch (...) {
      walked = fontloop::Fail(ErrorKind::kIo, "list the font files: failed");
    }
    if (!walked) Fail(std::move(walked.error()));
    EndWalk();
  }

  // Reads files until none is left and the walk is done. The engine reads
  // only the ranges that describe each file's faces, into memory of its own
  // that goes with the file: a thread holds no buffer between files.
  void Take() noexcept {
    gather::ContainedOpener opener(places);
    for (;;) {
      std::size_t slot;
      const std::string* path;
      FaceRecords* into;
      std::optional<File> opened_ahead;
      bool was_advised = false;
      std::vector<Claimed> claimed;
      {
        std::unique_lock lock(mutex);
        more.wait(lock, [this] { return short_of || next < paths.size() || walked; });
        if (short_of || next == paths.size()) break;
        slot = next++;
        turns[slot] = Turn::kTaken;
        path = &paths[slot];
        into = &faces[slot];
        opened_ahead = std::exchange(ahead[slot], std::nullopt);
        was_advised = opened_ahead && advised[slot];
        claimed = ClaimAhead(1);
      }
      try {
        OpenAhead(claimed, opener);
        // A file that may not be read, or is no font, only misses from the
        // list; the faces read before a failure stay. One that cannot be
        // opened or read for want of resources fails the list.
        if (const auto file = Open(opened_ahead, *path, opener); !file) {
          if (file.error().kind == ErrorKind::kResources) Fail(file.error());
        } else {
          ReadNotes notes;
          const auto read = SkFontType(*file, *path, *into, detail, was_advised ? nullptr : &notes);
          if (!read && read.error().kind == ErrorKind::kResources) Fail(read.error());
          if (!was_advised) in_memory.store(notes.began_in_memory, std::memory_order_relaxed);
        }
        Read(slot);
      } catch (const std::bad_alloc&) {
        Fail(Error{ErrorKind::kResources, "read " + *path + ": out of memory"});
      } catch (...) {
        Fail(Error{ErrorKind::kIo, "read " + *path + ": failed"});
      }
    }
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

Result<FontFamilyMap> ReadFontFiles(const PathFeed& feed, const gather::FontDirectoryPlaces& places,
                                    Workers& workers, FaceDetail detail) {
  Reading reading(places, detail);
  // One part a worker: the first walks, then reads beside the others. A
  // worker that starts late, when the pool is busy with other lists, finds
  // no part left; one that waits for the walk waits for a running part.
  RunParts(workers, workers.size(), [&reading, &feed](std::size_t part) {
    if (part == 0) reading.Walk(feed);
    reading.Take();
  });
  reading.DropAhead();
  if (reading.short_of) return std::unexpected(std::move(*reading.short_of));
  // Every file was read, and the thread that read the last of them in order
  // filed the rest; a list that missed files would say their faces are gone.
  if (reading.filed != reading.paths.size()) {
    return Fail(ErrorKind::kIo, "list the font files: not every file was filed");
  }
  return std::move(reading.families);
}

Result<FontFamilyMap> ReadFontFiles(const std::vector<std::string>& paths, const gather::FontDirectoryPlaces& places,
                                    Workers& workers, FaceDetail detail) {
  return ReadFontFiles(
      [&paths](const std::function<void(std::string)>& found) {
        for (const std::string& path : paths) found(path);
        return Status{};
      },
      places, workers, detail);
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

// The array `append` writes of `records`, written in parts on the threads of
// `workers` and joined in order: the bytes one part would give.
template <class Record>
std::string EncodeInParts(const std::vector<const Record*>& records, Workers& workers,
                          void (*append)(std::string&, std::span<const Record* const>)) {
  // A part of fewer records costs more to hand out than it saves.
  constexpr std::size_t kLeastPerPart = 256;
  const std::size_t parts = std::clamp<std::size_t>(records.size() / kLeastPerPart, 1, workers.size());
  const std::size_t per = (records.size() + parts - 1) / parts;
  std::vector<std::string> written(parts);
  RunParts(workers, parts, [&](std::size_t k) {
    const std::size_t begin = std::min(records.size(), k * per);
    append(written[k], std::span<const Record* const>(records).subspan(begin, std::min(per, records.size() - begin)));
  });
  std::size_t size = 2 + parts;
  for (const std::string& part : written) size += part.size();
  std::string out;
  out.reserve(size);
  out += '[';
  for (const std::string& part : written) {
    if (part.empty()) continue;
    if (out.size() > 1) out += ',';
    out += part;
  }
  out += ']';
  return out;
}

}  // namespace

std::string EncodeFamilies(FontFamilyMap& families, Workers& workers) {
  const auto listed = ListedRecords(families);
  return EncodeInParts(std::vector<const FontInfo*>(listed.begin(), listed.end()), workers, &AppendFontListItems);
}

std::string EncodeFaces(FontFamilyMap& families, Workers& workers) {
  return EncodeInParts(ListedRecords(families), workers, &AppendFaceListItems);
}

std::string EncodeFamilies(FontFamilyMap& families) {
  InlineWorkers here;
  return EncodeFamilies(families, here);
}

std::string EncodeFaces(FontFamilyMap& families) {
  InlineWorkers here;
  return EncodeFaces(families, here);
}

}  // namespace fontloop
