#include <windows.h>

#include <cstdio>
#include <string>

#include "app/user_notice.h"
#include "base/wide.h"

namespace fontloop {

std::string_view HowToRunTheService() {
  return "On Windows, install.cmd (in the release zip) installs it for you, with a key of\n"
         "your own, and starts it at each log-on. In %LOCALAPPDATA%\\fontloop then: start.cmd\n"
         "starts it again, check.cmd tells whether it answers and on which port, stop.cmd\n"
         "stops it. Sites paired with it are listed, and revoked, at\n"
         "http://127.0.0.1:PORT/pairings (PORT as check.cmd shows it, 31248 unless another\n"
         "program holds that one).\n";
}

namespace {

// A standard handle that leads somewhere: a file, a pipe or a console that
// the starting program gave. A program of the windows subsystem started by
// Explorer has none.
bool Leads(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void TellUser(std::string_view text, bool failure) {
  if (Leads(failure ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {
    std::FILE* to = failure ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
    return;
  }
  const std::wstring wide = Widen(text);
  ::MessageBoxW(nullptr, wide.c_str(), L"fontloop", MB_OK | MB_SETFOREGROUND | (failure ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace fontloop
