#include <windows.h>

#include "base/wide.h"
#include "gather/environment.h"

namespace fontloop::gather {

// Read as UTF-16 and carried as UTF-8, so a directory name outside the ANSI
// code page survives.
std::string EnvironmentVariable(const char* name) {
  const std::wstring wide_name = Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};  // unset, or set to nothing
    if (length < value.size()) {
      value.resize(length);
      return Narrow(value);
    }
    value.resize(length);  // the size needed, the NUL included
  }
}

}  // namespace fontloop::gather
