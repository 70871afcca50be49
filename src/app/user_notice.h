// Telling the person who started the program (platform: user_notice_posix.cpp
// / user_notice_windows.cpp).
#pragma once

#include <string_view>

namespace fontloop {

// How a user of this platform runs the service and gets its key: lines for
// the help and for the message of a start without a key.
std::string_view HowToRunTheService();

// Shows `text` to whoever started the program. On POSIX: standard output,
// or standard error for a failure. On Windows, where the program has no
// console: standard error (or output) when it leads to a file or a pipe,
// as when a script started it; else, as when it was double-clicked, a
// message box.
void TellUser(std::string_view text, bool failure);

}  // namespace fontloop
