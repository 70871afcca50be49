/*
 * Builds an Error from a Win32 code in two independent steps: one looks up the system's text, the
 * other sorts the code into an ErrorKind. Callers enter with an explicit code or with the thread's
 * last error, and both ways meet in the same function. The text buffer belongs to the system's
 * local heap, so an owner frees it once the text has been copied out.
 */
#include <windows.h>

#include <string>

#include "base/owned.h"
#include "base/system_error.h"
#include "base/wide.h"

namespace fontloop {
namespace {

// The text FormatMessageW allocates for its caller.
struct LocalTextTraits {
  using Handle = wchar_t*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle text) noexcept { LocalFree(text); }
};

// The system's text for a Win32 error or HRESULT, without its line end.
std::string Reason(DWORD code) {
  wchar_t* raw = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer through this argument,
  // hence the address of `raw` under a cast.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // Owned before the length is checked, so both returns below release the buffer.
  const Owned<LocalTextTraits> owned(raw);
  // A code the system has no text for still shows its number, such as "error 12345".
  if (length == 0 || raw == nullptr) return "error " + std::to_string(code);
  std::wstring_view text(raw, length);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", which fits at the end of "op subject: reason".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  return Narrow(text);
}

}  // namespace

ErrorKind SystemErrorKind(int code) {
  // Unsigned, so that an HRESULT, negative as an int, can be masked: 0x80070005 becomes 5,
  // ERROR_ACCESS_DENIED, and so kRefused.
  DWORD error = static_cast<DWORD>(code);
  // An HRESULT made from a Win32 error is that error.
  if ((error & 0xFFFF0000u) == 0x80070000u) error &= 0xFFFFu;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NOT_READY:
      return ErrorKind::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
    case WSAEACCES:
    case WSAEADDRINUSE:
      return ErrorKind::kRefused;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_PAGEFILE_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_MAX_THRDS_REACHED:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case WSAEMFILE:
    case WSAENOBUFS:
      return ErrorKind::kResources;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_BAD_FILE_TYPE:
    case WSAEINVAL:
    case WSAEADDRNOTAVAIL:
      return ErrorKind::kInvalid;
    default:
      return ErrorKind::kIo;
  }
}

Error SystemError(int code, std::string_view op, std::string_view subject) {
  std::string text(op);
  text += ' ';
  text += subject;
  text += ": ";
  // The text is looked up by the code as given; only the kind is found from the unwrapped one.
  text += Reason(static_cast<DWORD>(code));
  return Error{SystemErrorKind(code), std::move(text)};
}

Error LastSystemError(std::string_view op, std::string_view subject) {
  // The last error is taken before any string is built, as allocating or FormatMessageW may
  // overwrite it.
  return SystemError(static_cast<int>(GetLastError()), op, subject);
}

}  // namespace fontloop
