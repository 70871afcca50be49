// Lexical cleaning of a path: the one rule that the URL paths the router
// sees, the POSIX paths the service opens and the Windows paths it opens and
// is sent all follow.
#pragma once

#include <string>
#include <string_view>

namespace fontloop {

// Cleans the elements of `path`: a run of separators becomes one, "."
// elements go, ".." removes the element before it (at a root there is none,
// and it goes too; at the start of a relative path it stays), and no
// separator is left at the end. A path that starts with a separator is rooted
// and keeps one separator in front. Separators are the bytes for which
// `is_separator` holds; `separator` is written between the elements. Nothing
// left gives "" (relative) or the separator alone (rooted). The text is read
// as bytes: nothing else in it is changed.
std::string CleanElements(std::string_view path, bool (*is_separator)(char), char separator);

}  // namespace fontloop
