#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/process.h"
#include "gather/findfont.h"
#include "gather/fontdirs.h"
#include "gather/registered_fonts.h"
#include "net/common_headers.h"
#include "service/font_list.h"
#include "service/handlers.h"

namespace fontloop {

namespace {

// Reads every installed font file and answers the body `encode` makes of
// their records; `name` is the handler's name in the progress lines.
net::Answer ListFonts(const Service& service, const net::Request& request, std::string_view name, FaceDetail detail,
                      std::string (*encode)(FontFamilyMap&, Workers&)) {
  service.print_line(std::string("rcv ").append(name));
  if (auto ok = CheckSigned(service, request); !ok)
    return net::ErrorResponse(ok.error().message);

  return net::SlowWork([&service, name, detail, encode](Workers& workers) {
    net::Response response;
    {
      // A list that cannot read what it must fails with the error form: a
      // shorter list would tell the client that faces are gone.
      // The folders and registered files are found once, for the walk and for
      // the check of where each file lies.
      const auto directories = gather::getFontDirectories();
      const auto registered = gather::RegisteredFonts(directories);
      const gather::FontDirectoryPlaces places(directories, registered);
      const PathFeed walk = [&](const std::function<void(std::string)>& found) {
        return gather::ListEach(directories, registered, found);
      };
      auto families = ReadFontFiles(walk, places, workers, detail);
      if (!families) {
        ReturnFreedMemory();
        return net::ErrorResponse(families.error().message);
      }
      response.body = encode(*families, workers);
      // What the list read and built is freed on another worker while the
      // answer is on its way (some 3 ms for four thousand files), its memory
      // given back after it. A task the pool no longer runs frees it unrun.
      workers.Post([built = std::make_unique<FontFamilyMap>(*std::move(families))]() mutable {
        built.reset();
        ReturnFreedMemory();
      });
    }
    net::WriteLeadingCommonHeaders(response.headers);
    response.headers.Set("Content-Type", net::kJsonContentType);
    net::WriteTrailingCommonHeaders(response.headers);
    service.print_line(std::string(name).append(" set header"));
    return response;
  });
}

}  // namespace

net::Answer listFontInfo(const Service& service, const net::Request& request) {
  return ListFonts(service, request, "listFontInfo", FaceDetail::kRecord, &EncodeFamilies);
}

net::Answer listFaceInfo(const Service& service, const net::Request& request) {
  return ListFonts(service, request, "listFaceInfo", FaceDetail::kDetails, &EncodeFaces);
}

}  // namespace fontloop
