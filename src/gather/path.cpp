// The rules of path.h that hold on every platform, made of the platform's
// primitives (path_posix.cpp, path_windows.cpp).
#include "gather/path.h"

namespace fontloop::gather::path {
std::string NotPlainMessage(std::string_view verb, std::string_view path) {
  std::string message(verb);
  message += ' ';
  message.append(path);
  message += ": not a plain local path";
  return message;
}

bool ResolvesBelow(std::string_view path, std::string_view directory) {
  // Settled on the text first, since Resolved asks the file system.
  if (!IsPlain(path) || !IsPlain(directory)) return false;
  const auto absolute_path = Absolute(path);
  const auto absolute_directory = Absolute(directory);
  if (!absolute_path || !absolute_directory) return false;
  if (!IsLexicallyBelow(*absolute_path, *absolute_directory)) return false;

  // With /fonts/a linked to /etc, /fonts/a/x.ttf passes the text test, but its holder resolves to
  // /etc and fails. x.ttf itself is not resolved, so it may be missing.
  const auto holder = SplitHolder(path);
  if (!holder) return false;
  const auto resolved_holder = Resolved(holder->directory);
  const auto resolved_directory = Resolved(directory);
  if (!resolved_holder || !resolved_directory) return false;
  // Equality counts: an entry directly in `directory` has it as holder.
  return IsAtOrBelow(*resolved_holder, *resolved_directory);
}

}  // namespace fontloop::gather::path
