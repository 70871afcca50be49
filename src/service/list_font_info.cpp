#include "base/process.h"
#include "gather/findfont.h"
#include "gather/fontdirs.h"
#include "gather/registered_fonts.h"
#include "net/common_headers.h"
#include "service/font_list.h"
#include "service/handlers.h"

namespace fontloop {

net::Answer listFontInfo(const Service& service, const net::Request& request) {
  service.print_line("rcv listFontInfo");
  if (auto ok = CheckSigned(service, request); !ok)
    return net::ErrorResponse(ok.error().message);

  return net::SlowWork([&service](Workers& workers) {
    net::Response response;
    {
      // A list that cannot read what it must fails with the error form: a
      // shorter list would tell the client that faces are gone.
      const auto directories = gather::getFontDirectories();
      const gather::FontDirectoryPlaces places(directories, gather::RegisteredFonts(directories));
      const auto paths = gather::List();
      if (!paths) return net::ErrorResponse(paths.error().message);
      auto families = ReadFontFiles(*paths, places, workers);
      if (!families) {
        ReturnFreedMemory();
        return net::ErrorResponse(families.error().message);
      }
      response.body = EncodeFamilies(*families);
    }
    // What the list read and built is freed by now; only the body is left.
    ReturnFreedMemory();
    net::WriteLeadingCommonHeaders(response.headers);
    response.headers.Set("Content-Type", net::kJsonContentType);
    net::WriteTrailingCommonHeaders(response.headers);
    service.print_line("listFontInfo set header");
    return response;
  });
}

}  // namespace fontloop
