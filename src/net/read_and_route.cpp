#include "net/read_and_route.h"

#include <exception>
#include <string>

#include <boost/asio/error.hpp>
#include <boost/beast/core/string.hpp>

#include "net/log_line.h"
#include "net/url.h"

namespace fontloop::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// The handler's answer; none when it threw, which ends only this connection.
std::optional<Response> RouteSafely(const Router& router, const Request& request) {
  try {
    return router.Route(request);
  } catch (const std::exception& e) {
    LogLine({"request ", request.path, " failed: ", e.what()});
  } catch (...) {
    LogLine({"request ", request.path, " failed"});
  }
  return std::nullopt;
}

bool PeerWentAway(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset;
}

}  // namespace

bool ParseTarget(std::string_view target, Request& request) {
  if (!target.starts_with('/')) {
    const auto scheme = target.find("://");
    if (scheme == std::string_view::npos) return false;
    const auto path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  const auto q = target.find('?');
  if (q != std::string_view::npos) request.raw_query.assign(target.substr(q + 1));
  auto path = PercentDecode(target.substr(0, q), /*plus_is_space=*/false);
  if (!path) return false;
  request.path = std::move(*path);
  return true;
}

Response ServerErrorResponse(int status) {
  Response r;
  r.status = status;
  r.headers.Set("Content-Type", "text/plain; charset=utf-8");
  r.body = std::to_string(status) + " " + ReasonPhrase(status);
  return r;
}

BufferedRequest RouteBuffered(beast::flat_buffer& buffer, const Router& router, std::time_t now) {
  RequestReader reader;
  beast::error_code ec;
  std::size_t used = 0;
  try {
    used = reader.parser().put(buffer.data(), ec);
  } catch (const std::length_error&) {
    return {};  // a field too long: ReadAndRoute answers it
  }
  if (ec || !reader.parser().is_done() || reader.FramingRefused()) return {};
  Request target;
  if (!ParseTarget(reader.parser().get().target(), target) || !router.AnswersAtOnce(target.path)) return {};
  buffer.consume(used);
  return {true, reader.Finish(ec, router, now)};
}

RequestReader::RequestReader() {
  parser_.header_limit(kMaxHeaderBytes);
  parser_.body_limit(kMaxBodyBytes);
}

bool RequestReader::FramingRefused() const {
  return parser_.get().count(http::field::transfer_encoding) > 0 && !parser_.chunked();
}

bool RequestReader::AwaitsContinue() const {
  const auto& message = parser_.get();
  return message.version() >= 11 && !parser_.is_done() &&
         beast::iequals(message[http::field::expect], "100-continue");
}

std::optional<ServedRequest> RequestReader::Finish(beast::error_code ec, const Router& router, std::time_t now) {
  if (PeerWentAway(ec)) return std::nullopt;
  ServedRequest served;
  bool keep_alive = false;
  if (ec == http::error::header_limit) {
    served.response = ServerErrorResponse(431);
  } else if (ec == http::error::body_limit) {
    served.response = ServerErrorResponse(413);
  } else if (ec) {
    if (!parser_.got_some()) return std::nullopt;  // the peer went away between requests
    served.response = ServerErrorResponse(400);
  } else if (FramingRefused()) {
    served.response = ServerErrorResponse(400);
  } else {
    const auto& message = parser_.get();
    served.request.method = std::string(message.method_string());
    served.request.version = message.version();
    if (!ParseTarget(message.target(), served.request)) {
      served.response = ServerErrorResponse(400);
    } else {
      auto routed = RouteSafely(router, served.request);
      if (!routed) return std::nullopt;
      served.response = std::move(*routed);
      keep_alive = message.keep_alive();
    }
  }
  served.wire = FrameResponse(served.response, served.request, keep_alive, now);
  return served;
}

}  // namespace fontloop::net
