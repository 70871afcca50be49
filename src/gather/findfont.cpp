#include "gather/findfont.h"

#include <algorithm>
#include <optional>

#include "base/unicode.h"
#include "gather/directory.h"
#include "gather/fontdirs.h"
#include "gather/path.h"
#include "gather/registered_fonts.h"
#include "gather/walk.h"
#include "gather/windows_path.h"

namespace fontloop::gather {
namespace {

bool HasFontSuffix(std::string_view lower) {
  if (lower.size() < 4) return false;
  const std::string_view suffix = lower.substr(lower.size() - 4);
  return suffix == ".ttf" || suffix == ".ttc" || suffix == ".otf";
}

// The search state of one lookup.
class NameSearch {
 public:
  explicit NameSearch(std::string_view base_name)
      : lower_(unicode::SimpleLowerUtf8(base_name)), stem_(windows_path::Stem(lower_)) {}

  NameSearch(const NameSearch&) = delete;
  NameSearch& operator=(const NameSearch&) = delete;

  WalkStep Visit(const std::string& path, const EntryAttributes* attributes, const Error* error) {
    if (error != nullptr || attributes == nullptr || attributes->is_directory) {
      return WalkStep::kContinue;
    }
    const std::string name = unicode::SimpleLowerUtf8(attributes->name);
    if (!HasFontSuffix(name)) return WalkStep::kContinue;
    if (name == lower_) {
      exact_ = path;
      return WalkStep::kStop;  // nothing after the first exact match counts
    }
    const std::string_view stem = windows_path::Stem(name);
    if (stem.find(stem_) != std::string_view::npos &&
        (!partial_ || stem.size() < partial_stem_length_)) {
      partial_ = path;
      partial_stem_length_ = stem.size();
    }
    return WalkStep::kContinue;
  }

  const std::optional<std::string>& exact() const { return exact_; }
  const std::optional<std::string>& partial() const { return partial_; }

 private:
  const std::string lower_;
  const std::string_view stem_;  // of lower_
  std::optional<std::string> exact_;
  std::optional<std::string> partial_;
  std::size_t partial_stem_length_ = 0;
};

// Whether the requested name may be opened as it stands: an existing font
// file, not a directory, that resolves inside one of the font directories.
// Its text decides first: nothing that is not plain, or that does not lie
// inside a font directory by its text, reaches any system call.
// A registered font file is taken when the name is its path.
bool IsServedUnchanged(std::string_view requested, const std::vector<std::string>& directories,
                       const std::vector<std::string>& registered) {
  if (!path::IsPlain(requested) || !isFontFile(requested)) return false;
  const auto absolute = path::Absolute(requested);
  if (!absolute || !path::IsPlain(*absolute)) return false;
  if (std::ranges::any_of(registered, [&](const std::string& file) { return path::IsSame(*absolute, file); })) {
    return IsExistingNonDirectory(requested);
  }
  const bool inside_by_text = std::ranges::any_of(directories, [&](const std::string& directory) {
    const auto absolute_directory = path::Absolute(directory);
    return path::IsPlain(directory) && absolute_directory && path::IsLexicallyBelow(*absolute, *absolute_directory);
  });
  if (!inside_by_text || !IsExistingNonDirectory(requested)) return false;
  return std::ranges::any_of(directories,
                             [&](const std::string& directory) { return path::ResolvesBelow(requested, directory); });
}

// The search of `find` over the font directories, then the registered files.
Result<std::string> FindIn(std::string_view base_name, const std::vector<std::string>& directories,
                           const std::vector<std::string>& registered) {
  NameSearch search(base_name);
  const WalkVisitor visit = [&search](const std::string& path, const EntryAttributes* attributes,
                                      const Error* error) {
    return search.Visit(path, attributes, error);
  };
  for (const std::string& directory : directories) {
    Walk(directory, visit);
    if (search.exact()) return *search.exact();
  }
  for (const std::string& file : registered) {
    const EntryAttributes attributes{path::LastElement(file), false};
    if (search.Visit(file, &attributes, nullptr) == WalkStep::kStop) return *search.exact();
  }
  if (search.partial()) return *search.partial();
  std::string message = "cannot find font '";
  message.append(base_name);
  message += "' in user or system directories";
  return Fail(ErrorKind::kNotFound, std::move(message));
}

}  // namespace

bool isFontFile(std::string_view name_or_path) {
  // No character outside ASCII lower-cases to one of the suffixes' letters or
  // to '.', and bytes that are not UTF-8 stay as they are, so the lower-cased
  // name ends in a suffix exactly when its own last four bytes are ASCII and
  // do once lower-cased: no copy of the name is made for the walk's every
  // entry.
  if (name_or_path.size() < 4) return false;
  char tail[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = name_or_path[name_or_path.size() - 4 + i];
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    tail[i] = static_cast<char>(unicode::SimpleLower(static_cast<unsigned char>(c)));
  }
  return HasFontSuffix(std::string_view(tail, 4));
}

Status ListEach(const std::vector<std::string>& directories, const std::vector<std::string>& registered,
                const std::function<void(std::string path)>& found) {
  std::optional<Error> short_of;
  const WalkVisitor collect = [&found, &short_of](const std::string& path, const EntryAttributes* attributes,
                                                  const Error* error) {
    if (error != nullptr && error->kind == ErrorKind::kResources) {
      short_of = *error;
      return WalkStep::kStop;
    }
    // The entry's own name is the suffix of its path, and the shorter text.
    if (error == nullptr && attributes != nullptr && !attributes->is_directory &&
        isFontFile(attributes->name)) {
      found(path);
    }
    return WalkStep::kContinue;
  };
  for (const std::string& directory : directories) {
    Walk(directory, collect);
    if (short_of) return std::unexpected(std::move(*short_of));
  }
  for (const std::string& file : registered) found(file);
  return {};
}

Result<std::vector<std::string>> List() {
  const std::vector<std::string> directories = getFontDirectories();
  std::vector<std::string> paths;
  const auto collect = [&paths](std::string path) { paths.push_back(std::move(path)); };
  if (auto listed = ListEach(directories, RegisteredFonts(directories), collect); !listed) {
    return std::unexpected(std::move(listed.error()));
  }
  return paths;
}

Result<std::string> find(std::string_view base_name) {
  const std::vector<std::string> directories = getFontDirectories();
  return FindIn(base_name, directories, RegisteredFonts(directories));
}

Result<std::string> Find(std::string_view requested) {
  const std::vector<std::string> directories = getFontDirectories();
  const std::vector<std::string> registered = RegisteredFonts(directories);
  if (IsServedUnchanged(requested, directories, registered)) return std::string(requested);
  // Clients send Windows paths, whatever the host, so the base name follows
  // the Windows rules everywhere.
  return FindIn(windows_path::Base(requested), directories, registered);
}

}  // namespace fontloop::gather
