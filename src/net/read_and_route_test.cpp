/*
 * Tests the path from bytes to answer at three levels: ParseTarget and LogLine by themselves, a
 * RequestReader fed from memory, and a running server reached over loopback. In the server tests a
 * handler notes what reached it on the server's side, and the test compares that with what the
 * client received. The notes are shared between threads, so they are guarded by a mutex.
 */
#include "net/read_and_route.h"
#include "net/log_line.h"
#include "net/server.h"
#include "net/test_client.h"

#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fontloop::net {
namespace {

// What the handlers saw, from the server's event thread.
struct Seen {
  // Returns a copy made under the lock, so the caller can read it while a handler may be adding to
  // the original.
  std::vector<std::string> Get() {
    std::lock_guard lock(mutex);
    return requests;
  }
  std::mutex mutex;
  std::vector<std::string> requests;
};

// The handler keeps the pointer, so `seen` must outlive the server. The tests declare it first,
// which makes it the last to be destroyed.
Router TestRouter(Seen* seen) {
  Router router;
  router.Handle("/v", [seen](const Request& r) {
    std::lock_guard lock(seen->mutex);
    // The "?" is written even without a query, so a plain HEAD is noted as "HEAD /v?".
    seen->requests.push_back(r.method + " " + r.path + "?" + r.raw_query);
    Response response;
    response.body = "ok";
    return response;
  });
  // The newline in the message is there to show that a handler's text cannot break the log line in
  // two.
  router.Handle("/throw", [](const Request&) -> Response { throw std::runtime_error("broken\nhandler"); });
  return router;
}

// The server itself, on a port of its own, serving `router`.
class RunningServer {
 public:
  explicit RunningServer(const Router& router) : server_(router, ServerSettings{.event_threads = 1, .workers = 2}) {
    // Port 0 gives each server a free port, which port() then tells. These are EXPECT because
    // ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(server_.Listen("127.0.0.1:0"));
    EXPECT_TRUE(server_.Start());
  }
  std::uint16_t port() const { return server_.port(); }

 private:
  Server server_;
};

TEST(ReadAndRoute, RequestsTheServerCannotTakeAreRefusedAndCloseTheConnection) {
  // Far smaller than the head built from many_fields, so these cases are refused for the size of
  // one field and not of the whole head.
  const std::string big(65534, 'a');
  std::string many_fields;  // each well below 64 KiB, together above 1 MiB
  // 20 values of 60000 bytes make 1200000, past the 1048576 of 1 MiB.
  for (int i = 0; i < 20; ++i) many_fields += "Y" + std::to_string(i) + ": " + std::string(60000, 'b') + "\r\n";
  struct Case {
    const char* what;
    std::string raw;
    int status;
  } cases[] = {
      {"a field value beyond 64 KiB", "GET /v HTTP/1.1\r\nX: " + big + "\r\n\r\n", 431},
      {"a field name beyond 64 KiB", "GET /v HTTP/1.1\r\n" + big + ": a\r\n\r\n", 431},
      {"a trailer field beyond 64 KiB",
       "POST /v HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX: " + big + "\r\n\r\n", 431},
      {"a header block beyond 1 MiB", "GET /v HTTP/1.1\r\n" + many_fields + "\r\n", 431},
      {"a body beyond 1 MiB", "POST /v HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
      {"a transfer coding other than chunked last",
       "POST /v HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nGET /v?smuggled HTTP/1.1\r\n\r\n", 400},
      {"chunked followed by another coding",
       "POST /v HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 400},
      {"a transfer coding beside a length",
       "POST /v HTTP/1.1\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", 400},
      {"not HTTP", "GARBAGE\r\n\r\n", 400},
      {"a bad escape in the path", "GET /%zz HTTP/1.1\r\n\r\n", 400},
      {"a target of no known form", "GET v HTTP/1.1\r\n\r\n", 400},
  };
  Seen seen;
  const Router router = TestRouter(&seen);
  RunningServer server(router);
  for (const auto& c : cases) {
    TestClient client(server.port());
    ASSERT_TRUE(client.Send(c.raw)) << c.what;
    // Reads until the server closes instead of taking one response, so that a second answer would
    // show up in the text.
    const std::string got = client.ReadToClose();
    EXPECT_EQ(client.ended(), TestClient::Ended::kClosed) << c.what;
    EXPECT_TRUE(got.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.what << ": " << got;
    EXPECT_NE(got.find("Connection: close\r\n"), std::string::npos) << c.what;
    // Searching from 1 skips the status line at the start; another match would be a second answer.
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << c.what << ": one answer";
  }
  // Nothing reached the handler, not even the "GET /v?smuggled" sent behind the gzip request.
  // front() is evaluated only when the check fails, and then the list has an entry.
  EXPECT_TRUE(seen.Get().empty()) << seen.Get().front();
}

TEST(ReadAndRoute, PipelinedRequestsAreReadOneAfterAnother) {
  Seen seen;
  const Router router = TestRouter(&seen);
  RunningServer server(router);
  TestClient client(server.port());
  // Three requests in one send, each ending in its own way: a last chunk, a counted body, and a
  // head alone. A misjudged end would garble the request after it.
  ASSERT_TRUE(client.Send(
      "POST /v?a=1 HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
      "GET /v?b=2 HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy"
      "HEAD /v HTTP/1.1\r\nConnection: close\r\n\r\n"));
  std::vector<bool> kept;
  // Only the first two are read as parsed responses. The third is read raw, since a parser not
  // told of the HEAD would wait for the body its length announces.
  for (int i = 0; i < 2; ++i) {
    const auto r = client.ReadResponse();
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->result_int(), 200);
    kept.push_back(r->keep_alive());
  }
  // The answer to HEAD has a Content-Length and no body.
  const std::string last = client.ReadToClose();
  EXPECT_EQ(client.ended(), TestClient::Ended::kClosed);
  // The text stops at the blank line after the head, so no body followed.
  EXPECT_TRUE(last.starts_with("HTTP/1.1 200 ") && last.ends_with("Connection: close\r\n\r\n")) << last;
  EXPECT_EQ(seen.Get(), (std::vector<std::string>{"POST /v?a=1", "GET /v?b=2", "HEAD /v?"}));
  EXPECT_EQ(kept, (std::vector<bool>{true, true}));
}

// A client that sent "Expect: 100-continue" waits for the interim answer
// before it sends the body; the server must not wait for the body first.
TEST(ReadAndRoute, AClientWaitingToSendItsBodyIsToldToContinue) {
  Seen seen;
  const Router router = TestRouter(&seen);
  RunningServer server(router);
  TestClient waiting(server.port());
  ASSERT_TRUE(waiting.Send("POST /v HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
  // Only the head has been sent so far, so a server waiting for the body would leave both sides
  // waiting.
  const auto interim = waiting.ReadResponse();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->result_int(), 100);
  ASSERT_TRUE(waiting.Send("hello"));
  const auto answer = waiting.ReadResponse();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result_int(), 200);
  // One entry: the request was routed once, after its body came, and not also when the interim
  // answer went out.
  EXPECT_EQ(seen.Get().size(), 1u);

  // No body to wait for, a body too large to take, or HTTP/1.0: no interim answer.
  struct Case {
    std::string raw;
    int status;
  } cases[] = {
      {"GET /v HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", 200},
      {"POST /v HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2000000\r\n\r\n", 413},
      {"POST /v HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nab", 200},
  };
  for (const auto& c : cases) {
    TestClient client(server.port());
    ASSERT_TRUE(client.Send(c.raw)) << c.raw;
    // The first response must already be the final one; an interim 100 would fail the status
    // check.
    const auto other = client.ReadResponse();
    ASSERT_TRUE(other) << c.raw;
    EXPECT_EQ(other->result_int(), c.status) << c.raw;
  }
}

TEST(ReadAndRoute, AFailingHandlerEndsTheConnectionWithoutAnAnswer) {
  Seen seen;
  const Router router = TestRouter(&seen);
  RunningServer server(router);
  TestClient failing(server.port());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(failing.Send("GET /throw HTTP/1.1\r\n\r\n"));
  const std::string got = failing.ReadToClose();
  // The line is written before the connection closes.
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The client gets an empty stream and not a 500, because Route gave nothing to send.
  EXPECT_EQ(got, "");
  EXPECT_EQ(failing.ended(), TestClient::Ended::kClosed);
  EXPECT_EQ(log, "fontloop: request /throw failed: broken?handler\n") << "one line";
}

// What the event threads do with the bytes a connection has sent: answer at
// once, hand work to the workers, or read on. Each case is fed whole, and
// again a byte at a time, with the same outcome.
TEST(RequestReader, WhatIsAnsweredAtOnceAndWhatGoesToTheWorkers) {
  Router router;
  router.Handle("/fast", [](const Request&) {
    Response r;
    r.body = "fast";
    return r;
  });
  router.Handle("/slow", [](const Request& request) -> Answer {
    // One route serves both outcomes: it answers at once without a query and returns work with
    // one.
    if (request.raw_query.empty()) return ErrorResponse("refused at once");
    return SlowWork([](Workers&) {
      Response r;
      r.body = "slow";
      return r;
    });
  });
  // The last two are for requests that are not yet whole; these are never routed, and their status
  // is not looked at.
  enum Outcome { kAtOnce, kWork, kReadOn, kContinueFirst };
  struct Case {
    const char* what;
    std::string raw;
    Outcome outcome;
    int status = 200;
    std::string left = "";  // bytes that stay for the next request
  } cases[] = {
      {"a whole request to a route that answers at once", "GET /fast HTTP/1.1\r\n\r\n", kAtOnce},
      {"a whole request to a route with work to do", "GET /slow?go HTTP/1.1\r\n\r\n", kWork},
      {"the same route refusing at once", "GET /slow HTTP/1.1\r\n\r\n", kAtOnce, 500},
      {"an unknown path", "GET /nothing HTTP/1.1\r\n\r\n", kAtOnce, 404},
      {"an unclean path", "GET //fast HTTP/1.1\r\n\r\n", kAtOnce, 301},
      {"a body read whole", "POST /fast HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", kAtOnce},
      {"a chunked body read whole", "POST /fast HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
       kAtOnce},
      {"a body still coming", "POST /fast HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", kReadOn},
      {"half a head", "GET /fast HTTP/1.1\r\nHost: x", kReadOn},
      {"a body announced with Expect", "POST /fast HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n",
       kContinueFirst},
      {"refused framing", "POST /fast HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc", kAtOnce, 400},
      {"not HTTP", "GARBAGE\r\n\r\n", kAtOnce, 400},
      {"pipelined requests", "GET /fast HTTP/1.1\r\n\r\nGET /slow?go HTTP/1.1\r\n\r\nGET /fa", kAtOnce, 200,
       "GET /slow?go HTTP/1.1\r\n\r\nGET /fa"},
  };
  for (const auto& c : cases) {
    for (const bool bytewise : {false, true}) {
      const std::string what = std::string(c.what) + (bytewise ? ", a byte at a time" : "");
      // New for each run, since a reader holds the state of a single request.
      RequestReader reader;
      RequestBuffer buffer;
      auto next = RequestReader::Next::kRead;
      bool continued = false;
      // Stops as soon as the request is whole, so a byte at a time never reaches the next
      // pipelined request.
      for (std::size_t at = 0; at < c.raw.size() && next != RequestReader::Next::kWhole;) {
        const std::size_t n = bytewise ? 1 : c.raw.size();
        // prepare gives room to write, the copy fills it, and commit makes those bytes readable
        // for Feed.
        buffer.commit(boost::asio::buffer_copy(buffer.prepare(n), boost::asio::buffer(c.raw.data() + at, n)));
        at += n;
        next = reader.Feed(buffer);
        // Feed reports kContinue for one call only, so it is remembered across the calls.
        continued = continued || next == RequestReader::Next::kContinue;
      }
      if (c.outcome == kReadOn || c.outcome == kContinueFirst) {
        EXPECT_NE(next, RequestReader::Next::kWhole) << what;
        EXPECT_EQ(continued, c.outcome == kContinueFirst) << what;
        continue;
      }
      ASSERT_EQ(next, RequestReader::Next::kWhole) << what;
      auto routed = reader.Route(router);
      ASSERT_TRUE(routed) << what;
      // Checked before Complete, which takes the answer away.
      EXPECT_EQ(std::holds_alternative<SlowWork>(routed->answer), c.outcome == kWork) << what;
      InlineWorkers here;
      auto response = Complete(std::move(routed->answer), routed->request.path, here);
      ASSERT_TRUE(response) << what;
      EXPECT_EQ(response->status, c.status) << what;
      // HTTP/1.1 keeps connections open by default, so a 404, 301 or 500 that came through the
      // router leaves keep_alive true. Only the 400 cases here are refused by the reader.
      EXPECT_EQ(routed->keep_alive, c.status != 400) << what << ": the server's own refusal closes";
      if (!routed->keep_alive) continue;  // the connection ends: what is left goes with it
      const auto left = boost::beast::buffers_to_string(buffer.data());
      if (bytewise) {
        EXPECT_EQ(left, "") << what << ": fed no further than the request";
      } else {
        // Fed whole, the pipelined case must leave the second request and the "GET /fa" after it
        // untouched for the next reader.
        EXPECT_EQ(left, c.left) << what;
      }
    }
  }
}

// A handler sees the request's fields and body; a field is found whatever
// the case of its name.
TEST(ReadAndRoute, HandlersSeeFieldsAndBody) {
  std::mutex mutex;
  std::optional<Request> seen;
  Router router;
  router.Handle("/v", [&](const Request& r) {
    std::lock_guard lock(mutex);
    // A copy, so that the test can inspect the request after the server has finished with it.
    seen = r;
    return Response{};
  });
  RunningServer server(router);
  TestClient client(server.port());
  ASSERT_TRUE(client.Send("POST /v HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Two: a\r\nx-two: b\r\nContent-Length: 2\r\n\r\n{}"));
  ASSERT_TRUE(client.ReadResponse());
  // Taken although the answer has arrived: it pairs with the handler's lock, so its write to
  // `seen` is visible here.
  std::lock_guard lock(mutex);
  ASSERT_TRUE(seen);
  ASSERT_NE(seen->Field("HOST"), nullptr);
  EXPECT_EQ(*seen->Field("HOST"), "127.0.0.1");
  // "X-Two" and "x-two" were both sent, and the lookup gives the first.
  EXPECT_EQ(*seen->Field("x-Two"), "a");
  EXPECT_EQ(seen->Field("Origin"), nullptr);
  EXPECT_EQ(seen->body, "{}");
  // Host, X-Two, x-two and Content-Length: fields that share a name are kept apart, not merged.
  EXPECT_EQ(seen->fields.size(), 4u);
}

TEST(LogLine, OneLineOfBoundedLength) {
  ::testing::internal::CaptureStderr();
  LogLine({"a\r\n", std::string(1000, 'x')});
  const std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(line.starts_with("fontloop: a??xxx")) << line;
  EXPECT_TRUE(line.ends_with("xxx...\n")) << line;
  EXPECT_LE(line.size(), 400u);
}

TEST(ParseTarget, OriginAndAbsoluteForms) {
  struct Case {
    const char* target;
    bool ok;
    const char* path;
    const char* query;
  } cases[] = {
      {"/font/list?t=1&r=2", true, "/font/list", "t=1&r=2"},
      {"/a%20b?x=%zz", true, "/a b", "x=%zz"},  // the query is decoded later, by its own rules
      {"http://127.0.0.1:31248/font/version?t=1", true, "/font/version", "t=1"},
      {"http://host", true, "/", ""},
      {"/%zz", false, "", ""},
      {"*", false, "", ""},
      {"font/list", false, "", ""},
  };
  for (const auto& c : cases) {
    // A new Request each time, because ParseTarget leaves raw_query alone when the target has no
    // "?", and an earlier query would remain.
    Request r;
    EXPECT_EQ(ParseTarget(c.target, r), c.ok) << c.target;
    // A refused target promises nothing about the fields: the query is stored before the path is
    // decoded, so it may be set even then.
    if (!c.ok) continue;
    EXPECT_EQ(r.path, c.path) << c.target;
    EXPECT_EQ(r.raw_query, c.query) << c.target;
  }
}

}  // namespace
}  // namespace fontloop::net
