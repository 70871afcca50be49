#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "gather/contained_open.h"
#include "gather/findfont.h"
#include "gather/fontdirs.h"
#include "lib/skfont.h"
#include "main/handlers.h"
#include "main/json.h"
#include "main/process.h"
#include "main/sign.h"

namespace fontloop {
namespace {

// Whether two faces of the family share a style name (byte for byte).
bool HasRepeatedStyle(const std::unordered_map<std::string, FontInfoBk>& faces) {
  std::unordered_set<std::string_view> seen;
  for (const auto& [postscript, record] : faces)
    if (!seen.insert(record.Style).second) return true;
  return false;
}

// The size of the largest of the files; one whose size cannot be read counts
// as empty (the read buffer then grows when it is read).
std::uintmax_t LargestFileSize(const std::vector<std::string>& paths) {
  std::uintmax_t largest = 0;
  for (const std::string& path : paths) {
    std::error_code ec;
    // The paths are UTF-8 on every platform, never the ANSI code page.
    const std::uintmax_t size = std::filesystem::file_size(std::u8string(path.begin(), path.end()), ec);
    if (!ec) largest = std::max(largest, size);
  }
  return largest;
}

// Every face of every font file, encoded. What it reads and builds is freed
// when it returns; only the body is left.
std::string EncodedFontList() {
  // One read buffer for all the files of this request, sized once for the
  // largest of them.
  const std::vector<std::string> paths = gather::List();
  FileBytes buffer;
  (void)buffer.Reserve(static_cast<std::size_t>(LargestFileSize(paths)));

  // A file is read only where /font/file would serve it.
  const gather::FontDirectoryPlaces places(gather::getFontDirectories());
  FontFamilyMap families;
  for (const std::string& path : paths) {
    // A file that cannot be read, or may not be, only misses from the list.
    if (const auto file = gather::OpenContained(path, places)) (void)SkFontType(*file, path, families, buffer);
  }

  // Each family's records go out together; a family whose styles repeat
  // shows every face by its fallback style instead.
  std::vector<const FontInfo*> records;
  for (auto& [family, faces] : families) {
    const bool repeated = HasRepeatedStyle(faces);
    for (auto& [postscript, record] : faces) {
      if (repeated) record.Style = record.StyleBk;
      records.push_back(&record);
    }
  }
  return EncodeFontList(records);
}

}  // namespace

net::Response listFontInfo(const Service& service, const net::Request& request) {
  service.print_line("rcv listFontInfo");
  if (auto ok = sign(service.signer, service.clock(), request.path, request.raw_query); !ok)
    return net::ErrorResponse(ok.error().message);

  net::Response response;
  response.body = EncodedFontList();
  ReturnFreedMemory();
  WriteLeadingCommonHeaders(response.headers);
  response.headers.Set("Content-Type", kJsonContentType);
  WriteTrailingCommonHeaders(response.headers);
  service.print_line("listFontInfo set header");
  return response;
}

}  // namespace fontloop
