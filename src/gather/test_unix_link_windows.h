// Links as wine shows them, for the Windows gather tests: Unix symbolic
// links, which wine presents as the plain files and folders they lead to
// (wine 8 makes no Windows links of its own).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/wide.h"

namespace fontloop::gather::testing {

// Unix symbolic links made by the host's ln(1), and removed by its rm(1) when
// this goes: through Windows calls they look like what they lead to, and a
// tree's removal would empty their targets, or go round a loop for ever. So
// this is declared after the TempTree the links are in.
class UnixLinks {
 public:
  UnixLinks() = default;
  UnixLinks(const UnixLinks&) = delete;
  UnixLinks& operator=(const UnixLinks&) = delete;
  ~UnixLinks() {
    for (std::string& link : made_) Run({"/bin/rm", "-f", link.data()});
  }

  // A link at `link` to `target`, both Windows paths. False when not under
  // wine, or when it fails.
  bool Make(const std::string& target, const std::string& link) {
    std::string from = UnixName(target), to = UnixName(link);
    if (from.empty() || to.empty() || !Run({"/bin/ln", "-s", from.data(), to.data()})) return false;
    made_.push_back(to);
    return GetFileAttributesW(Widen(link).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  static std::string UnixName(const std::string& path) {
    using Convert = char*(CDECL*)(LPCWSTR name);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return {};
    char* name = convert(Widen(path).c_str());
    if (name == nullptr) return {};
    std::string copy(name);
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
  }

  static bool Run(std::vector<const char*> argv) {
    using Spawn = LONG(CDECL*)(char* const argv[], int wait);
    const auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    if (spawn == nullptr) return false;
    argv.push_back(nullptr);
    return spawn(const_cast<char* const*>(argv.data()), 1) == 0;
  }

  std::vector<std::string> made_;
};

}  // namespace fontloop::gather::testing
