#include "gather/findfont.h"

#include <optional>

#include "gather/directory.h"
#include "gather/fontdirs.h"
#include "gather/path.h"
#include "gather/walk.h"
#include "gather/windows_path.h"
#include "lib/unicode.h"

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
bool IsServedUnchanged(std::string_view requested) {
  if (requested.find('\0') != std::string_view::npos) return false;
  if (!isFontFile(requested) || !IsExistingNonDirectory(requested)) return false;
  for (const std::string& directory : getFontDirectories()) {
    if (path::ResolvesBelow(requested, directory)) return true;
  }
  return false;
}

}  // namespace

bool isFontFile(std::string_view name_or_path) {
  return HasFontSuffix(unicode::SimpleLowerUtf8(name_or_path));
}

std::vector<std::string> List() {
  std::vector<std::string> paths;
  const WalkVisitor collect = [&paths](const std::string& path, const EntryAttributes* attributes,
                                       const Error* error) {
    // The entry's own name is the suffix of its path, and the shorter text.
    if (error == nullptr && attributes != nullptr && !attributes->is_directory &&
        isFontFile(attributes->name)) {
      paths.push_back(path);
    }
    return WalkStep::kContinue;
  };
  for (const std::string& directory : getFontDirectories()) Walk(directory, collect);
  return paths;
}

Result<std::string> find(std::string_view base_name) {
  NameSearch search(base_name);
  const WalkVisitor visit = [&search](const std::string& path, const EntryAttributes* attributes,
                                      const Error* error) {
    return search.Visit(path, attributes, error);
  };
  for (const std::string& directory : getFontDirectories()) {
    Walk(directory, visit);
    if (search.exact()) return *search.exact();
  }
  if (search.partial()) return *search.partial();
  std::string message = "cannot find font '";
  message.append(base_name);
  message += "' in user or system directories";
  return Fail(std::move(message));
}

Result<std::string> Find(std::string_view requested) {
  if (IsServedUnchanged(requested)) return std::string(requested);
  // Clients send Windows paths, whatever the host, so the base name follows
  // the Windows rules everywhere.
  return find(windows_path::Base(requested));
}

}  // namespace fontloop::gather
