#include <windows.h>

#include <cstdint>
#include <cstring>

#include "base/system_error.h"
#include "base/wide.h"
#include "base/win_handle.h"
#include "gather/directory.h"

namespace fontloop::gather {
namespace {

// Symbolic links and junctions are never directories, whatever they point
// to; any other entry is one when it has the directory attribute.
EntryKind KindOf(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return EntryKind::kOther;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory : EntryKind::kOther;
}

// "dir\*", with no second separator behind a root such as C:\.
std::wstring AllEntriesOf(std::wstring directory) {
  if (!directory.empty() && directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
  directory += L'*';
  return directory;
}

}  // namespace

Result<EntryKind> ReadEntryKind(const std::string& path) {
  const auto wide = WidePath(path);
  if (!wide) return std::unexpected(SystemError(ERROR_FILE_NOT_FOUND, "lstat", path));
  // The entry itself, not what a link or junction leads to.
  const ScopedHandle entry =
      TakeHandle(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry) return std::unexpected(LastSystemError("lstat", path));
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return std::unexpected(LastSystemError("lstat", path));
  }
  return KindOf(info.FileAttributes, info.ReparseTag);
}

Result<DirectoryListing> ReadDirectory(const std::string& path) {
  const auto wide = WidePath(path);
  if (!wide) return std::unexpected(SystemError(ERROR_FILE_NOT_FOUND, "open", path));
  // The directory itself, for its kind and identity. A link or junction is
  // never listed through, even one that turned up since its kind was read by
  // the caller. (Every sharing is allowed, as anywhere the walk looks: a
  // folder that another program holds must not drop out of the list.)
  const ScopedHandle directory = TakeHandle(CreateFileW(
      wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!directory) return std::unexpected(LastSystemError("open", path));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandleEx(directory.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      !GetFileInformationByHandle(directory.get(), &info)) {
    return std::unexpected(LastSystemError("stat", path));
  }
  if (KindOf(tag.FileAttributes, tag.ReparseTag) != EntryKind::kDirectory) {
    return std::unexpected(SystemError(ERROR_DIRECTORY, "open", path));
  }
  DirectoryListing listing{{info.dwVolumeSerialNumber,
                            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow},
                           {}};

  const std::wstring pattern = AllEntriesOf(*wide);
  WIN32_FIND_DATAW data{};
  const ScopedFind find(TakeFind(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                                  nullptr, FIND_FIRST_EX_LARGE_FETCH)));
  if (!find) {
    // A root holds no "." and "..", so an empty one has no entry at all.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return listing;
    return std::unexpected(LastSystemError("open", path));
  }
  for (;;) {
    const std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") {
      const DWORD reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
      listing.entries.push_back(DirectoryEntry{Narrow(name), KindOf(data.dwFileAttributes, reparse)});
    }
    if (!FindNextFileW(find.get(), &data)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) break;
      return std::unexpected(LastSystemError("readdir", path));
    }
  }
  return listing;
}

bool IsExistingNonDirectory(std::string_view path) {
  if (path.empty()) return false;
  const auto wide = WidePath(path);
  if (!wide) return false;
  // Links followed: the attributes of what the path leads to.
  const ScopedHandle entry =
      TakeHandle(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(entry.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace fontloop::gather
