// What the walk and the lookup need from the file system: an entry's kind
// without following links, a directory's entries, and an existence check.
// directory_posix.cpp implements it with readdir and fstatat.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace fontloop::gather {

// Symbolic links and junctions are never directories here, whatever they
// point to, so that nothing that walks by kind ever enters one.
enum class EntryKind { kDirectory, kOther };

struct DirectoryEntry {
  std::string name;         // as the file system reports it
  Result<EntryKind> kind;   // an error when the entry's attributes could not be read
};

// Which directory a listing is of, the same whatever path reached it (a
// mount, or a link that the platform shows as a plain folder, as wine does):
// device and inode; volume serial number and file index.
struct DirectoryIdentity {
  std::uint64_t volume;
  std::uint64_t index;
  auto operator<=>(const DirectoryIdentity&) const = default;
};

struct DirectoryListing {
  DirectoryIdentity identity;
  std::vector<DirectoryEntry> entries;
};

// The kind of the entry at `path`, a link counting as itself.
Result<EntryKind> ReadEntryKind(const std::string& path);

// Every entry of the directory at `path` except "." and "..", in the order the
// file system gives them, and the directory's identity. Costs at most one
// attribute look-up per entry. Fails when `path` is a link, not a directory,
// or cannot be read in full.
Result<DirectoryListing> ReadDirectory(const std::string& path);

// Whether `path` names an existing entry that is not a directory, links
// followed. A path that cannot be handed to the system counts as missing.
bool IsExistingNonDirectory(std::string_view path);

}  // namespace fontloop::gather
