/*
 * Turns a connection's bytes into one request, and that request into an answer. Feed pushes the
 * buffer through the parser until the request is whole or refused, and Ended decides what a failed
 * read means for a request under way. Both keep a refusal in error_ and report it as kWhole, so
 * the caller has one next step, Route, which picks the error answer or calls the router. An answer
 * that is still work is run by Complete.
 */
#include "net/read_and_route.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include <boost/asio/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include "base/limits.h"
#include "net/log_line.h"
#include "net/url.h"

namespace fontloop::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Whatever a handler or its work throws ends only this connection.
template <class Step>
auto Guard(std::string_view path, Step&& step) noexcept -> std::optional<decltype(step())> {
  try {
    return step();
  } catch (const std::exception& e) {
    // Logged here because the caller gets only nullopt and cannot tell what went wrong.
    LogLine({"request ", path, " failed: ", e.what()});
  } catch (...) {
    LogLine({"request ", path, " failed"});
  }
  return std::nullopt;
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
  // Without a "?" q is npos and the whole target is the path. A "+" stays a plus here; it means a
  // space only in the query.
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

RequestReader::RequestReader()
    : parser_(std::piecewise_construct, std::make_tuple(ArenaAllocator<char>(&arena_)),
              std::make_tuple(ArenaAllocator<char>(&arena_))) {
  parser_.header_limit(limits::kMaxHeaderBytes);
  parser_.body_limit(limits::kMaxBodyBytes);
  // Lets one put go on from the head into the body instead of stopping where the head ends.
  parser_.eager(true);
}

RequestBuffer::mutable_buffers_type RequestReader::ReadRoom(RequestBuffer& buffer) {
  // The usual request fits in the first read; a longer one is read in larger
  // steps.
  if (buffer.size() >= limits::kFirstRead && buffer.capacity() < limits::kLargeRequestRoom) {
    buffer.reserve(limits::kLargeRequestRoom);
  }
  const std::size_t room = buffer.capacity() - buffer.size();
  // The lower bound matters when the buffer is full: room is 0 then, and a read into no space
  // would make no progress.
  return buffer.prepare(std::clamp(room, limits::kFirstRead, limits::kMostRead));
}

RequestReader::Next RequestReader::Feed(RequestBuffer& buffer) {
  // A refusal is final, so later bytes are left unparsed.
  if (error_) return Next::kWhole;
  bool continue_now = false;
  while (buffer.size() > 0 && !parser_.is_done()) {
    beast::error_code ec;
    std::size_t used = 0;
    try {
      used = parser_.put(buffer.data(), ec);
    } catch (const std::length_error&) {
      // Beast holds a field's name and value in at most 64 KiB each and
      // throws beyond that, however far below the header limit the request is.
      ec = http::error::header_limit;
    }
    buffer.consume(used);
    // Not a failure: the parser wants a longer piece before it can go on, and the bytes it did not
    // use stay in the buffer.
    if (ec == http::error::need_more) break;
    if (ec) {
      error_ = ec;
      return Next::kWhole;
    }
    // Done once, when the head is first complete. Bad framing is refused without waiting for more
    // of the body, and kContinue is returned at most once for a request.
    if (parser_.is_header_done() && !header_checked_) {
      header_checked_ = true;
      if (FramingRefused()) {
        error_ = http::error::bad_transfer_encoding;
        return Next::kWhole;
      }
      continue_now = AwaitsContinue();
    }
    // Without progress or an error, another turn would repeat this one for ever.
    if (used == 0) break;
  }
  if (parser_.is_done()) return Next::kWhole;
  return continue_now ? Next::kContinue : Next::kRead;
}

RequestReader::Next RequestReader::Ended(beast::error_code ec) {
  // After a reset, or before the first byte of a request, there is nothing to answer.
  if (ec == asio::error::connection_reset || !parser_.got_some()) return Next::kEnd;
  if (ec == asio::error::eof) {
    // The client ended its side in the middle of a request.
    parser_.put_eof(ec);
    if (!ec && parser_.is_done()) return Next::kWhole;
    if (!ec) ec = http::error::partial_message;
  }
  // A request cut short, or another read error, becomes a refusal that Route answers.
  error_ = ec;
  return Next::kWhole;
}

bool RequestReader::FramingRefused() const {
  // chunked() holds only if chunked is the last coding: "gzip, chunked" passes, "chunked, gzip" is
  // refused.
  return parser_.get().count(http::field::transfer_encoding) > 0 && !parser_.chunked();
}

bool RequestReader::AwaitsContinue() const {
  const auto& message = parser_.get();
  // A request without a body is already done when its head ends, so it gets its final answer with
  // no interim one.
  return message.version() >= 11 && !parser_.is_done() &&
         beast::iequals(message[http::field::expect], "100-continue");
}

std::optional<RoutedRequest> RequestReader::Route(const Router& router, std::uint16_t remote_port,
                                                  std::uint16_t local_port, std::uint32_t remote_address,
                                                  std::uint32_t local_address) {
  RoutedRequest routed;
  // error_ is looked at before the message, which may be incomplete after a refusal. The refusals
  // made here leave keep_alive false, which closes the connection.
  if (error_ == http::error::header_limit) {
    routed.answer = ServerErrorResponse(431);
  } else if (error_ == http::error::body_limit) {
    routed.answer = ServerErrorResponse(413);
  } else if (error_) {
    routed.answer = ServerErrorResponse(400);
  } else if (parser_.get().target().size() > limits::kMaxTargetBytes) {
    // Not copied, decoded or repeated anywhere.
    routed.answer = ServerErrorResponse(414);
  } else {
    auto& message = parser_.get();
    Request& request = routed.request;
    request.method = std::string(message.method_string());
    request.version = message.version();
    if (!ParseTarget(message.target(), request)) {
      routed.answer = ServerErrorResponse(400);
      return routed;
    }
    request.fields.reserve(std::distance(message.begin(), message.end()));
    for (const auto& field : message) request.fields.emplace_back(field.name_string(), field.value());
    request.body.assign(message.body().data(), message.body().size());
    request.remote_port = remote_port;
    request.local_port = local_port;
    request.remote_address = remote_address;
    request.local_address = local_address;
    auto answer = Guard(request.path, [&] { return router.Route(request); });
    // The handler threw and Guard has logged it.
    if (!answer) return std::nullopt;
    routed.answer = std::move(*answer);
    routed.keep_alive = message.keep_alive();
  }
  return routed;
}

std::optional<Response> Complete(Answer answer, std::string_view path, Workers& workers) noexcept {
  if (auto* response = std::get_if<Response>(&answer)) return std::move(*response);
  return Guard(path, [&] { return std::get<SlowWork>(answer)(workers); });
}

}  // namespace fontloop::net
