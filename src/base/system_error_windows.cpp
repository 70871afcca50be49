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
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const Owned<LocalTextTraits> owned(raw);
  if (length == 0 || raw == nullptr) return "error " + std::to_string(code);
  std::wstring_view text(raw, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  return Narrow(text);
}

}  // namespace

Error SystemError(int code, std::string_view op, std::string_view subject) {
  std::string text(op);
  text += ' ';
  text += subject;
  text += ": ";
  text += Reason(static_cast<DWORD>(code));
  return Error{std::move(text)};
}

Error LastSystemError(std::string_view op, std::string_view subject) {
  return SystemError(static_cast<int>(GetLastError()), op, subject);
}

}  // namespace fontloop
