#include "gather/walk.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/limits.h"
#include "gather/directory.h"
#include "gather/path.h"

namespace fontloop::gather {
namespace {

// A directory being walked: its sorted entries and the next one to take. The
// walk keeps these on its own stack, so deep trees cost heap, not call stack.
struct Frame {
  std::string path;
  std::size_t depth;  // the root's is 0
  std::vector<DirectoryEntry> entries;
  std::size_t next = 0;
};

class Walker {
 public:
  explicit Walker(const WalkVisitor& visit) : visit_(visit) {}

  void Run(std::string_view root) {
    const std::string root_path(root);
    if (!path::IsPlain(root_path)) {
      const Error error{ErrorKind::kInvalid, path::NotPlainMessage("walk", root_path)};
      visit_(root_path, nullptr, &error);
      return;
    }
    const auto kind = ReadEntryKind(root_path);
    if (!kind) {
      visit_(root_path, nullptr, &kind.error());
      return;
    }
    // Children are named from the clean form, which is what joining gives;
    // the root's own name is the last element of that form too.
    std::string clean_root = path::Clean(root_path);
    const std::string name(path::LastElement(clean_root));
    if (*kind != EntryKind::kDirectory) {
      const EntryAttributes attributes{name, false};
      visit_(root_path, &attributes, nullptr);
      return;
    }
    if (!Enter(root_path, name, std::move(clean_root), 0)) return;
    while (!stack_.empty()) {
      if (!Step()) return;
    }
  }

 private:
  // Reports a directory and, when its listing was read and it may be
  // entered, stacks it. False when the visitor ended the walk.
  bool Enter(const std::string& reported_path, std::string_view name, std::string clean_path, std::size_t depth) {
    const EntryAttributes attributes{name, true};
    const auto refuse = [&](const Error& error) {
      return visit_(reported_path, &attributes, &error) == WalkStep::kContinue;
    };
    if (depth > limits::kMaxWalkDepth) {
      return refuse(Error{ErrorKind::kInvalid, "walk " + reported_path + ": deeper than " +
                                                   std::to_string(limits::kMaxWalkDepth) + " folders"});
    }
    auto listing = ReadDirectory(reported_path);
    if (!listing) return refuse(listing.error());
    // A folder entered before, reached again: through a link the platform
    // shows as a plain folder, or a mount. Entering it would walk in a circle.
    if (!entered_.insert(listing->identity).second) {
      return refuse(Error{ErrorKind::kInvalid, "walk " + reported_path + ": a folder already walked"});
    }
    if (visit_(reported_path, &attributes, nullptr) == WalkStep::kStop) return false;
    auto& entries = listing->entries;
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    stack_.push_back(Frame{std::move(clean_path), depth, std::move(entries)});
    return true;
  }

  // Takes the next entry of the innermost directory. False when the visitor
  // ended the walk.
  bool Step() {
    Frame& top = stack_.back();
    if (top.next == top.entries.size()) {
      stack_.pop_back();
      return true;
    }
    // Moved out: Enter may grow the stack and so move the frames.
    DirectoryEntry entry = std::move(top.entries[top.next++]);
    std::string child = path::Child(top.path, entry.name);
    // A name that the system would read as something else (a stream, a
    // device) is reported as an error, never entered nor given as a file.
    if (!path::IsPlain(child)) {
      const Error error{ErrorKind::kInvalid, path::NotPlainMessage("walk", child)};
      return visit_(child, nullptr, &error) == WalkStep::kContinue;
    }
    if (!entry.kind) return visit_(child, nullptr, &entry.kind.error()) == WalkStep::kContinue;
    if (*entry.kind == EntryKind::kDirectory) return Enter(child, entry.name, child, top.depth + 1);
    const EntryAttributes attributes{entry.name, false};
    return visit_(child, &attributes, nullptr) == WalkStep::kContinue;
  }

  const WalkVisitor& visit_;
  std::vector<Frame> stack_;
  std::set<DirectoryIdentity> entered_;
};

}  // namespace

void Walk(std::string_view root, const WalkVisitor& visit) { Walker(visit).Run(root); }

}  // namespace fontloop::gather
