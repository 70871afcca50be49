#include "gather/contained_open.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "gather/path.h"
#include "gather/registered_fonts.h"
#include "sfnt.h"

namespace fontloop::gather {
namespace {

// Nothing when the open file begins as a font file or a collection does;
// else "open PATH: not a font file", of the read's own kind when the first
// bytes could not be read (the text stays the same either way).
Status CheckFontSignature(const File& file, const std::string& path) {
  std::array<std::uint8_t, 4> start{};
  const auto got = file.ReadAt(0, start);
  if (got && *got == start.size() && fontengine::sfnt::HasFontSignature(start)) return {};
  return Fail(got ? ErrorKind::kInvalid : got.error().kind, "open " + path + ": not a font file");
}

}  // namespace

FontDirectoryPlaces::FontDirectoryPlaces(const std::vector<std::string>& directories,
                                         std::vector<std::string> registered)
    : registered_(std::move(registered)) {
  for (const std::string& directory : directories) {
    if (!path::IsPlain(directory)) continue;
    if (auto place = path::Resolved(directory)) places_.push_back(*std::move(place));
  }
}

bool FontDirectoryPlaces::Hold(const std::string& place) const {
  return std::ranges::any_of(places_, [&](const std::string& directory) { return path::IsAtOrBelow(place, directory); });
}

bool FontDirectoryPlaces::IsRegistered(const std::string& path) const {
  if (registered_.empty()) return false;
  const auto absolute = path::Absolute(path);
  return absolute && std::ranges::any_of(registered_, [&](const std::string& file) { return path::IsSame(*absolute, file); });
}

Result<File> OpenContained(const std::string& path, const FontDirectoryPlaces& places) {
  return ContainedOpener(places).Open(path);
}

Result<File> ContainedOpener::Open(const std::string& path) {
  if (!path::IsPlain(path)) return Fail(ErrorKind::kInvalid, path::NotPlainMessage("open", path));
  const auto holder = path::SplitHolder(path);
  if (!holder) return Fail(ErrorKind::kInvalid, "open " + path + ": not a file name");
  if (!held_ || held_path_ != holder->directory) {
    held_.reset();
    auto directory = HeldDirectory::Open(holder->directory, path);
    if (!directory) return std::unexpected(directory.error());
    // Where the held directory really is decides; its files are then opened
    // through it, so no later change of the path can lead the open elsewhere.
    const auto where = path::ResolvedHandle(directory->native_handle());
    held_inside_ = where && places_.Hold(*where);
    held_.emplace(*std::move(directory));
    held_path_ = holder->directory;
  }
  const bool registered = !held_inside_ && places_.IsRegistered(path);
  if (!held_inside_ && !registered) return Fail(ErrorKind::kRefused, "open " + path + ": not inside a font directory");
  auto opened = held_->OpenFile(holder->name, path);
  if (!opened) return std::unexpected(opened.error());
  File& file = opened->file;

  // Registered, it lies anywhere on a fixed drive: it must be a font.
  if (registered) {
    if (auto font = CheckFontSignature(file, path); !font) return std::unexpected(std::move(font.error()));
    return std::move(file);
  }

  // The last element may be a link to anywhere: what it led to decides.
  if (opened->through_link) {
    const auto found = path::ResolvedHandle(file.native_handle());
    if ((!found || !places_.Hold(*found)) && !CheckFontSignature(file, path)) {
      return Fail(ErrorKind::kRefused, "open " + path + ": not inside a font directory");
    }
  }
  return std::move(file);
}

Result<File> OpenContained(const std::string& path, const std::vector<std::string>& directories) {
  return OpenContained(path, FontDirectoryPlaces(directories, RegisteredFonts(directories)));
}

}  // namespace fontloop::gather
