/*
 * Tests date formatting and response heads as plain strings, with no socket. Requests are written
 * as method, path, query and version, and the clock is fixed at 0, so the Date line is the same in
 * each run. Between them the cases cover body size, protocol version, HEAD, a preset length and
 * keep-alive.
 */
#include "net/framing.h"

#include <gtest/gtest.h>

namespace fontloop::net {
namespace {

Response Body(std::string body) {
  Response r;
  r.headers.Set("Content-Type", "text/plain");
  r.body = std::move(body);
  return r;
}

TEST(HttpDate, IsTheImfFixdateForm) {
  EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  // 1652400000 is exactly 19125 days of 86400 seconds, hence midnight.
  EXPECT_EQ(HttpDate(1652400000), "Fri, 13 May 2022 00:00:00 GMT");
}

TEST(FrameResponse, ShortBodiesGetContentLength) {
  // 2048 bytes is exactly kMaxUnchunkedBody, the largest body still sent with a length.
  const WireResponse w = FrameResponse(Body(std::string(2048, 'x')), {"GET", "/", "", 11}, true, 0);
  // Comparing the whole head also fixes the order: the handler's headers, Date, framing, blank
  // line. No Connection line appears, as HTTP/1.1 stays open by default.
  EXPECT_EQ(w.head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nDate: Thu, 01 Jan 1970 00:00:00 GMT\r\n"
            "Content-Length: 2048\r\n\r\n");
  EXPECT_FALSE(w.chunked);
  EXPECT_FALSE(w.close_after);
  EXPECT_TRUE(w.send_body);
}

TEST(FrameResponse, LongBodiesAreChunkedOrCloseDelimited) {
  // One byte over the limit changes the framing.
  const Response long_body = Body(std::string(2049, 'x'));
  const WireResponse w11 = FrameResponse(long_body, {"GET", "/", "", 11}, true, 0);
  EXPECT_TRUE(w11.chunked);
  EXPECT_FALSE(w11.close_after);
  EXPECT_NE(w11.head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_EQ(w11.head.find("Content-Length"), std::string::npos);

  // HTTP/1.0 has no chunked coding, so the connection closes although keep-alive was asked for,
  // and neither framing header may appear.
  const WireResponse w10 = FrameResponse(long_body, {"GET", "/", "", 10}, true, 0);
  EXPECT_FALSE(w10.chunked);
  EXPECT_TRUE(w10.close_after);
  EXPECT_TRUE(w10.head.starts_with("HTTP/1.0 200 OK\r\n"));
  EXPECT_NE(w10.head.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(w10.head.find("Content-Length"), std::string::npos);
  EXPECT_EQ(w10.head.find("Transfer-Encoding"), std::string::npos);
}

TEST(FrameResponse, HeadKeepsTheHeadersAndDropsTheBody) {
  const WireResponse w = FrameResponse(Body("\"v1.0.2\""), {"HEAD", "/", "", 11}, true, 0);
  EXPECT_FALSE(w.send_body);
  // Six characters and two quotes make 8: the length is still given although the body is not sent.
  EXPECT_NE(w.head.find("Content-Length: 8\r\n"), std::string::npos);
}

TEST(FrameResponse, AHandlersContentLengthIsKept) {
  Response r;
  r.headers.Set("Content-Length", "123456");
  const WireResponse w = FrameResponse(r, {"GET", "/", "", 11}, true, 0);
  EXPECT_NE(w.head.find("Content-Length: 123456\r\n"), std::string::npos);
  // The body is empty, so a length computed from it would have added a second, contradicting line
  // of 0.
  EXPECT_EQ(w.head.find("Content-Length: 0"), std::string::npos);
}

TEST(FrameResponse, ConnectionHeaderFollowsKeepAlive) {
  EXPECT_NE(FrameResponse(Body("x"), {"GET", "/", "", 11}, false, 0).head.find("Connection: close\r\n"),
            std::string::npos);
  EXPECT_NE(FrameResponse(Body("x"), {"GET", "/", "", 10}, true, 0).head.find("Connection: keep-alive\r\n"),
            std::string::npos);
  // The same wish to stay open gives a header for version 10 and none for 11.
  EXPECT_EQ(FrameResponse(Body("x"), {"GET", "/", "", 11}, true, 0).head.find("Connection"), std::string::npos);
}

}  // namespace
}  // namespace fontloop::net
