#include "app/startup_report.h"

#include <cstdio>
#include <vector>

#include "gather/directory.h"
#include "gather/fontdirs.h"
#include "gather/path.h"

namespace fontloop {

FontDirectoryCheck CheckFontDirectory(const std::string& path) {
  const auto absolute = gather::path::Absolute(path);
  FontDirectoryCheck check{
      .shown = absolute.value_or(path),
      .relative = !absolute || *absolute != gather::path::Clean(path),
      .state = DirectoryState::kReadable,
      .reason = {},
  };
  if (!gather::path::IsPlain(path)) {
    // Never probed: a share or a device path would be reached by the probe.
    check.state = DirectoryState::kUnreadable;
    check.reason = gather::path::NotPlainMessage("open", path);
    return check;
  }
  const auto kind = gather::ReadEntryKind(path);
  if (!kind) {
    // Whatever the reason, a path that leads nowhere is reported as missing;
    // one that does lead somewhere failed for another reason, which is shown.
    if (gather::path::Resolved(path)) {
      check.state = DirectoryState::kUnreadable;
      check.reason = kind.error().message;
    } else {
      check.state = DirectoryState::kMissing;
    }
  } else if (*kind != gather::EntryKind::kDirectory) {
    check.state = gather::path::Resolved(path) ? DirectoryState::kNotDirectory : DirectoryState::kMissing;
  }
  return check;
}

std::string StartupReport(std::string_view address, std::span<const FontDirectoryCheck> directories,
                          FontDirectoryOrigin origin) {
  std::string text = "fontloop: serving ";
  text += address;
  text += "; font directories: ";
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (i > 0) text += ", ";
    text += directories[i].shown;
  }
  if (directories.empty()) text += "none";
  text += '\n';
  if (origin.without_home) {
    text +=
        "fontloop: warning: HOME is unset or not an absolute path, so no per-user font directory below it is read\n";
  }
  for (const auto& directory : directories) {
    if (directory.state == DirectoryState::kReadable) continue;
    if (origin.desktop && directory.state == DirectoryState::kMissing) {
      // Each request walks the directories afresh: one made later counts.
      text += "fontloop: note: font directory " + directory.shown +
              " does not exist; fonts put there later are read without a restart\n";
      continue;
    }
    text += "fontloop: warning: font directory ";
    text += directory.shown;
    switch (directory.state) {
      case DirectoryState::kMissing:
        text += " does not exist";
        break;
      case DirectoryState::kNotDirectory:
        // The walk never enters a link, not even one to a directory.
        text += " is not a directory (a link to one is not followed)";
        break;
      case DirectoryState::kUnreadable:
        text += " cannot be read (" + directory.reason + ")";
        break;
      case DirectoryState::kReadable:
        break;
    }
    text += ", so no fonts are read from it";
    if (directory.relative) text += "; set windir and localappdata to name the font directories";
    text += '\n';
  }
  return text;
}

void WriteStartupReport(std::string_view address) {
  const gather::FontDirectories configured = gather::ConfiguredFontDirectories();
  std::vector<FontDirectoryCheck> checks;
  for (const auto& directory : configured.paths) checks.push_back(CheckFontDirectory(directory));
  const std::string text =
      StartupReport(address, checks, {.desktop = configured.desktop, .without_home = configured.without_home});
  // One write, so that the lines stay together; a failed one (no standard
  // error at all) is ignored.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace fontloop
