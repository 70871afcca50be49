/*
 * Builds the text that precedes a response's body and decides how the client finds where that body
 * ends. FrameResponse appends everything to one string in wire order and returns it with flags for
 * whoever writes the body, which is not copied here. The current time comes in as an argument, so
 * equal inputs give equal bytes.
 */
#include "net/framing.h"

#include <charconv>
#include <cstdint>

namespace fontloop::net {

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Request Entity Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

namespace {

// Needs a value from 0 to 99; a larger one would give a first character that is no digit.
void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

template <class Integer>
void AppendNumber(std::string& out, Integer value) {
  // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
  // room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendHttpDate(std::string& out, std::time_t when) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  out += kDays[tm.tm_wday];
  out += ", ";
  AppendTwoDigits(out, tm.tm_mday);
  out += ' ';
  out += kMonths[tm.tm_mon];
  out += ' ';
  const int year = tm.tm_year + 1900;
  // 2006 goes out as 20 and 06; a year outside four digits would break AppendTwoDigits' range.
  if (year >= 0 && year <= 9999) {
    AppendTwoDigits(out, year / 100);
    AppendTwoDigits(out, year % 100);
  } else {
    AppendNumber(out, year);
  }
  out += ' ';
  AppendTwoDigits(out, tm.tm_hour);
  out += ':';
  AppendTwoDigits(out, tm.tm_min);
  out += ':';
  AppendTwoDigits(out, tm.tm_sec);
  out += " GMT";
}

}  // namespace

std::string HttpDate(std::time_t when) {
  std::string out;
  AppendHttpDate(out, when);
  return out;
}

WireResponse FrameResponse(const Response& response, const Request& request, bool keep_alive, std::time_t now) {
  WireResponse wire;
  wire.send_body = request.method != "HEAD";
  wire.close_after = !keep_alive;
  const bool http10 = request.version == 10;

  std::string& h = wire.head;
  h.reserve(512);
  h += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  AppendNumber(h, response.status);
  h += ' ';
  h += ReasonPhrase(response.status);
  h += "\r\n";
  for (const auto& [name, value] : response.headers.entries()) {
    h += name;
    h += ": ";
    h += value;
    h += "\r\n";
  }
  h += "Date: ";
  AppendHttpDate(h, now);
  h += "\r\n";

  // A length set by the handler is kept. A file body gets no framing here, so its response must
  // bring its own Content-Length.
  const bool has_length = response.headers.Get("Content-Length") != nullptr;
  if (!has_length && !response.file) {
    // 2048 bytes still get a length; 2049 are chunked, or end with the connection for HTTP/1.0,
    // which has no chunked coding.
    if (response.body.size() <= kMaxUnchunkedBody) {
      h += "Content-Length: ";
      AppendNumber(h, response.body.size());
      h += "\r\n";
    } else if (http10) {
      wire.close_after = true;  // the end of the connection ends the body
    } else {
      h += "Transfer-Encoding: chunked\r\n";
      wire.chunked = true;
    }
  }
  // Comes after the framing, which may have just set close_after. HTTP/1.1 connections persist by
  // default, so only HTTP/1.0 needs keep-alive spelled out.
  if (wire.close_after) {
    h += "Connection: close\r\n";
  } else if (http10) {
    h += "Connection: keep-alive\r\n";
  }
  h += "\r\n";
  return wire;
}

}  // namespace fontloop::net
