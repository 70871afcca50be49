#include <array>
#include <cstdint>
#include <string>

#include "gather/contained_open.h"
#include "gather/findfont.h"
#include "gather/fontdirs.h"
#include "net/common_headers.h"
#include "net/query.h"
#include "service/handlers.h"
#include "service/sniff.h"

namespace fontloop {

namespace {

// The lookup walks the font directories and the file is opened: work for a
// worker.
net::Response FontFileResponse(const std::string& name) {
  const auto path = gather::Find(name);
  if (!path) return net::ErrorResponse(path.error().message);

  // Whether the file lies inside a font directory is decided again on what
  // is opened: a folder on the way may have become a link since Find looked.
  // From here the file closes with `file`, on every path.
  auto file = gather::OpenContained(*path, gather::getFontDirectories());
  if (!file) return net::ErrorResponse(file.error().message);

  // One read; whatever it leaves unfilled stays zero, and a read error only
  // leaves the buffer as it is.
  std::array<std::uint8_t, kSniffLength> sniff{};
  (void)file->ReadAt(0, sniff);

  const auto size = file->Size();
  if (!size) return net::ErrorResponse(size.error().message);

  net::Response response;
  net::WriteLeadingCommonHeaders(response.headers);
  response.headers.Set("Content-Disposition", "attachment; filename=" + name);
  response.headers.Set("Content-Type", DetectContentType(sniff));
  response.headers.Set("Content-Length", std::to_string(*size));
  net::WriteTrailingCommonHeaders(response.headers);
  response.file = net::FileBody{std::move(*file), *size};
  return response;
}

}  // namespace

net::Answer getFontfile(const Service& service, const net::Request& request) {
  if (auto ok = CheckSigned(service, request); !ok)
    return net::ErrorResponse(ok.error().message);

  std::string name(Query(request.raw_query).Get("fn"));
  if (name.empty()) return net::ErrorResponse("file name can not be empty");
  return net::SlowWork([name = std::move(name)](Workers&) { return FontFileResponse(name); });
}

}  // namespace fontloop
