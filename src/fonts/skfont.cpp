#include "fonts/skfont.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fontengine.h"
#include "base/owned.h"
#include "fonts/file_name.h"

namespace fontloop {
namespace {

// What the engine hands out, each released with its own function.
struct SetTraits {
  using Handle = FontSetPtr;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle set) noexcept { freeFontSet(set); }
};
struct FaceTraits {
  using Handle = TypefacePtr;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle face) noexcept { freeTypeface(face); }
};
struct NameTraits {
  using Handle = char*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle name) noexcept { freeString(name); }
};
using ScopedSet = Owned<SetTraits>;
using ScopedFace = Owned<FaceTraits>;
using ScopedName = Owned<NameTraits>;
struct DetailsTraits {
  using Handle = FaceDetailsPtr;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle details) noexcept { freeFaceDetails(details); }
};
using ScopedDetails = Owned<DetailsTraits>;

// What one face holds until the whole file is done. Members go in reverse
// order of declaration: family name, PostScript name, then the face.
struct HeldFace {
  ScopedFace face;
  ScopedName postscript;
  ScopedName family;
};

// The faces of one set in the order they were obtained, released from the
// last to the first. (A vector alone does not promise an order of destruction.)
class HeldFaces {
 public:
  HeldFaces() = default;
  HeldFaces(const HeldFaces&) = delete;
  HeldFaces& operator=(const HeldFaces&) = delete;
  ~HeldFaces() {
    while (!faces_.empty()) faces_.pop_back();
  }
  HeldFace& Hold(ScopedFace face) {
    faces_.push_back(HeldFace{std::move(face), {}, {}});
    return faces_.back();
  }

 private:
  std::vector<HeldFace> faces_;
};

constexpr std::string_view kNoName = "sk get font family name return nil";
constexpr std::uint64_t kUnknownSource = UINT64_MAX;

// What the engine's read of one file through its source met. The engine says
// only that the source failed; the source keeps the file's own error.
struct FileSource {
  const File* file;
  const std::string* path;
  std::optional<Error> error;
  // Where the first read is to say whether it found the bytes in memory.
  ReadNotes* notes = nullptr;

  // Keeps a failed read's error; the engine's code for it.
  int32_t Failed(Error read_error) {
    error = std::move(read_error);
    return error->kind == ErrorKind::kResources ? FONTENGINE_NO_MEMORY : FONTENGINE_READ_FAILED;
  }

  static int32_t Read(void* context, uint64_t offset, uint8_t* into, uint64_t length) {
    auto& self = *static_cast<FileSource*>(context);
    std::uint64_t filled = 0;
    if (self.notes != nullptr) {
      ReadNotes& notes = *std::exchange(self.notes, nullptr);
      const auto got = self.file->ReadAtIfInMemory(offset, std::span(into, static_cast<std::size_t>(length)));
      if (!got) return self.Failed(got.error());
      filled = got->value_or(0);
      notes.began_in_memory = filled == length;
    }
    while (filled < length) {
      const auto got = self.file->ReadAt(offset + filled, std::span(into + filled, static_cast<std::size_t>(length - filled)));
      if (!got) return self.Failed(got.error());
      if (*got == 0) {
        self.error = Error{ErrorKind::kIo, "read " + *self.path + ": the file is shorter than it was (changed while read)"};
        return FONTENGINE_READ_FAILED;
      }
      filled += *got;
    }
    return FONTENGINE_OK;
  }
};

// The error for an engine code other than FONTENGINE_OK: `not_a_font` for
// bytes or a face that the engine does not take, the source's own error for
// a failed read.
Error ErrorOf(std::int32_t code, const char* not_a_font, const FileSource* source, const std::string& path) {
  if (code == FONTENGINE_NO_MEMORY) return Error{ErrorKind::kResources, "read " + path + ": out of memory"};
  if (code == FONTENGINE_NOT_A_FONT) return Error{ErrorKind::kInvalid, not_a_font};
  if (source != nullptr && source->error) return *source->error;
  return Error{ErrorKind::kIo, "read " + path + ": failed"};
}

// The record of face `index`.
Result<FontInfoBk> DescribeFace(FontSetPtr set, std::uint64_t index, std::string_view file_name,
                                const std::string& path, HeldFaces& held, const FileSource* source) {
  ScopedFace face(getTypeface(set, index));
  if (!face) return std::unexpected(ErrorOf(getFontSetStatus(set), "sk get font face return nil", source, path));
  HeldFace& h = held.Hold(std::move(face));

  h.postscript.reset(getFontPostscriptName(h.face.get()));
  if (!h.postscript) return Fail(ErrorKind::kInvalid, std::string(kNoName));
  std::string postscript(h.postscript.get());

  h.family.reset(getFontFamilyName(h.face.get()));
  if (!h.family) return Fail(ErrorKind::kInvalid, std::string(kNoName));
  std::string family(h.family.get());

  const std::int64_t weight = getFontWeight(h.face.get());
  const std::int64_t width = getFontWidth(h.face.get());
  const std::int64_t slant = getFontItalic(h.face.get());
  auto names = FontToStyle(postscript, file_name, family, width, weight, slant);

  FontInfoBk record;
  record.PostScript = std::move(postscript);
  record.FileName = std::string(file_name);
  record.FontName = std::move(names.font_name);
  record.FamilyName = std::move(family);
  record.Stretch = FontStretch{width};
  record.Weight = FontWeight{weight};
  record.Slant = FontSlant{slant};
  record.Style = std::move(names.style);
  record.Path = path;
  record.StyleBk = std::move(names.style_bk);
  return record;
}

// A name the engine hands out for details it holds, as text. The engine
// gives null only when it cannot copy the name (out of memory), which fails
// the whole file as any failure to get memory does.
struct NameTaker {
  bool failed = false;
  std::string operator()(char* name) {
    ScopedName held(name);
    if (!held) failed = true;
    return held ? std::string(held.get()) : std::string();
  }
};

// The details of face `index`, whose record is `face`: its axes, names and
// named instances, each instance a record named as the face's are.
Result<std::shared_ptr<const FontFaceDetails>> DescribeDetails(FontSetPtr set, std::uint64_t index,
                                                               const FontInfoBk& face, const std::string& path,
                                                               const FileSource* source) {
  ScopedDetails d(getFaceDetails(set, index));
  if (!d) {
    const std::int32_t code = getFontSetStatus(set);
    // A face past the file's budget for details keeps its record alone.
    if (code == FONTENGINE_NOT_A_FONT) return std::shared_ptr<const FontFaceDetails>();
    return std::unexpected(ErrorOf(code, "sk get face details return nil", source, path));
  }
  auto details = std::make_shared<FontFaceDetails>();
  NameTaker take;
  details->subfamily = take(getFaceSubfamilyName(d.get()));
  for (std::int32_t i = 0; i < getFaceFamilyNameCount(d.get()); ++i) {
    details->family_names.emplace_back(take(getFaceFamilyNameLanguage(d.get(), i)),
                                       take(getFaceFamilyNameText(d.get(), i)));
  }
  for (std::int32_t i = 0; i < getFaceAxisCount(d.get()); ++i) {
    FontAxis axis{};
    if (getFaceAxis(d.get(), i, &axis) != FONTENGINE_OK) break;
    details->axes.push_back({axis.tag, axis.minimum, axis.default_value, axis.maximum, axis.hidden != 0,
                             take(getFaceAxisName(d.get(), i))});
  }
  for (std::int32_t i = 0; i < getFaceInstanceCount(d.get()); ++i) {
    FontInstanceInfo instance;
    instance.position = static_cast<std::uint32_t>(i);
    instance.subfamily = take(getFaceInstanceSubfamilyName(d.get(), i));
    for (std::size_t a = 0; a < details->axes.size(); ++a)
      instance.coordinates.push_back(getFaceInstanceCoordinate(d.get(), i, static_cast<std::int32_t>(a)));
    const std::int64_t weight = getFaceInstanceWeight(d.get(), i);
    const std::int64_t width = getFaceInstanceWidth(d.get(), i);
    const std::int64_t slant = getFaceInstanceItalic(d.get(), i);
    FontInfo& r = instance.record;
    r.PostScript = take(getFaceInstancePostscriptName(d.get(), i));
    auto names = FontToStyle(r.PostScript, face.FileName, face.FamilyName, width, weight, slant);
    r.FileName = face.FileName;
    r.FontName = face.FontName;
    r.FamilyName = face.FamilyName;
    r.Stretch = FontStretch{width};
    r.Weight = FontWeight{weight};
    r.Slant = FontSlant{slant};
    r.Style = std::move(names.style);
    r.Path = face.Path;
    details->instances.push_back(std::move(instance));
  }
  if (take.failed) return Fail(ErrorKind::kResources, "read " + path + ": out of memory");
  return details;
}

// A record filed for a face of this file, and which of the file's records
// it went to.
struct Filed {
  std::size_t slot;
  FontInfoBk record;
};

// Every face of the opened set, filed into `faces`; `source` is the set's
// source when it reads from one.
Status ReadSet(ScopedSet set, const std::string& path, FaceRecords& faces, const FileSource* source,
               FaceDetail detail) {
  const std::string_view file_name = FileNameOf(path);
  const std::int32_t count = getTypefaceCount(set.get());
  if (count == 0) return Fail(ErrorKind::kInvalid, "sk get font count return 0");

  // Declared after the set, so every face and name goes before the set does.
  HeldFaces held;
  // Which of this file's records holds each family and PostScript name.
  std::unordered_map<std::string, std::size_t> slots;
  // A face read from where an earlier one was read is that face again, and
  // files the record it filed then: it is not read twice, so a file's cost
  // follows its bytes, not the face count its header claims. (Its record
  // goes back only where another face has replaced it since.)
  std::unordered_map<std::uint64_t, Filed> read;
  for (std::int32_t index = 0; index < count; ++index) {
    const std::uint64_t source_at = getTypefaceSource(set.get(), static_cast<std::uint64_t>(index));
    if (const auto again = read.find(source_at); again != read.end()) {
      FontInfoBk& slot = faces[again->second.slot];
      if (!(slot == again->second.record)) slot = again->second.record;
      continue;
    }
    auto record = DescribeFace(set.get(), static_cast<std::uint64_t>(index), file_name, path, held, source);
    if (!record) return std::unexpected(std::move(record.error()));
    record->Index = static_cast<std::uint32_t>(index);
    if (detail == FaceDetail::kDetails) {
      auto details = DescribeDetails(set.get(), static_cast<std::uint64_t>(index), *record, path, source);
      if (!details) return std::unexpected(std::move(details.error()));
      record->Details = *std::move(details);
    }
    // The last face can neither be replaced nor be read again, so only the
    // faces before it are kept track of (a file of one face, nearly every
    // file of a list, keeps track of none).
    const bool last = index + 1 == count;
    std::size_t slot = faces.size();
    if (!last || !slots.empty()) {
      // Family names hold no NUL, so the pair makes one key.
      slot = slots.try_emplace(record->FamilyName + '\0' + record->PostScript, faces.size()).first->second;
    }
    if (slot == faces.size()) faces.emplace_back();
    if (last || source_at == kUnknownSource) {
      faces[slot] = std::move(*record);
    } else {
      faces[slot] = *record;
      read.emplace(source_at, Filed{slot, std::move(*record)});
    }
  }
  return {};
}

}  // namespace

void FileRecords(FaceRecords&& faces, FontFamilyMap& map) {
  for (FontInfoBk& record : faces) {
    std::string postscript = record.PostScript;
    map[record.FamilyName].insert_or_assign(std::move(postscript), std::move(record));
  }
}

Status SkFontType(const std::string& path, FontFamilyMap& map) {
  const auto file = File::OpenForRead(path);
  if (!file) return std::unexpected(file.error());
  return SkFontType(*file, path, map);
}

Status SkFontType(const File& file, const std::string& path, FontFamilyMap& map) {
  FaceRecords faces;
  auto read = SkFontType(file, path, faces);
  FileRecords(std::move(faces), map);
  return read;
}

Status SkFontType(const File& file, const std::string& path, FaceRecords& faces, FaceDetail detail,
                  ReadNotes* notes) {
  // What the file held when it was opened is what is read: a file that
  // shrank since fails its read, one that grew is read as far as it was.
  const std::uint64_t size = file.opened_size();
  if (size == 0) return Fail(ErrorKind::kInvalid, "empty font file");
  // The source lives until the set is released: it is declared first.
  FileSource source{&file, &path, std::nullopt, notes};
  const FontSource ranges{&source, size, &FileSource::Read};
  FontSetPtr opened = nullptr;
  const std::int32_t code = openFontSource(&ranges, &opened);
  ScopedSet set(opened);
  if (code != FONTENGINE_OK) return std::unexpected(ErrorOf(code, "sk open font return nil", &source, path));
  return ReadSet(std::move(set), path, faces, &source, detail);
}

Status SkFontBytes(std::span<const std::uint8_t> bytes, const std::string& path, FontFamilyMap& map) {
  FaceRecords faces;
  auto read = SkFontBytes(bytes, path, faces);
  FileRecords(std::move(faces), map);
  return read;
}

Status SkFontBytes(std::span<const std::uint8_t> bytes, const std::string& path, FaceRecords& faces,
                   FaceDetail detail) {
  if (bytes.empty()) return Fail(ErrorKind::kInvalid, "empty font file");
  ScopedSet set(openFontSet(bytes.data(), bytes.size()));
  if (!set) return Fail(ErrorKind::kInvalid, "sk open font return nil");
  return ReadSet(std::move(set), path, faces, nullptr, detail);
}

}  // namespace fontloop
