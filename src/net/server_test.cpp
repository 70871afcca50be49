// The server in this process on a port of its own: what a connection costs,
// where its requests run, and that the server's threads end with it.
#include "net/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/http/field.hpp>

#include "base/file.h"
#include "net/framing.h"
#include "net/test_client.h"

namespace fontloop::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr unsigned kEventThreads = 2;
constexpr unsigned kWorkers = 2;

// A file of `size` bytes that tells its offsets apart.
class TempFile {
 public:
  explicit TempFile(std::size_t size) {
    path_ = fs::temp_directory_path() /
            ("fontloop-server-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes_ = std::move(bytes);
  }
  ~TempFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  std::string path() const { return path_.string(); }
  const std::string& bytes() const { return bytes_; }

 private:
  fs::path path_;
  std::string bytes_;
};

// /v answers at once; /slow and /file are work for the workers.
struct TestRoutes {
  explicit TestRoutes(const TempFile& file) {
    router.Handle("/v", [](const Request&) {
      Response r;
      r.body = "v";
      return r;
    });
    router.Handle("/ports", [](const Request& request) {
      Response r;
      r.body = std::to_string(request.remote_port) + " " + std::to_string(request.local_port);
      return r;
    });
    router.Handle("/slow", [this](const Request&) -> Answer {
      return SlowWork([this](Workers&) {
        ++slow_runs;
        std::this_thread::sleep_for(20ms);
        Response r;
        r.body = "slow";
        return r;
      });
    });
    router.Handle("/file", [&file](const Request&) -> Answer {
      return SlowWork([&file](Workers&) {
        auto opened = File::OpenForRead(file.path());
        if (!opened) return ErrorResponse(opened.error().message);
        Response r;
        r.headers.Set("Content-Length", std::to_string(file.bytes().size()));
        r.file = FileBody{std::move(*opened), file.bytes().size()};
        return r;
      });
    });
  }
  Router router;
  std::atomic<int> slow_runs = 0;
};

// Work that waits until another request lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  // Gives whether the gate opened within the time allowed.
  bool Pass() {
    std::unique_lock lock(mutex);
    return opened.wait_for(lock, 20s, [this] { return open; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    opened.notify_all();
  }
};

class ServerTest : public ::testing::Test {
 protected:
  void StartServer(ServerSettings settings = {}) {
    settings.event_threads = kEventThreads;
    settings.workers = kWorkers;
    server_ = std::make_unique<Server>(routes_.router, settings);
    ASSERT_TRUE(server_->Listen("127.0.0.1:0"));
    server_->Start();
    port_ = server_->port();
    ASSERT_NE(port_, 0);
  }
  static std::string Get(const std::string& target, bool close = false) {
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
  }

  // Larger than what the system buffers for a client that does not read.
  TempFile file_{std::size_t{8} << 20};
  TestRoutes routes_{file_};
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
};

TEST_F(ServerTest, StartsOnAnyPortAndItsThreadsEndWithIt) {
  {
    // The system may start threads of its own with the first server (Windows
    // does): they are counted before.
    Server first(routes_.router);
    ASSERT_TRUE(first.Listen("127.0.0.1:0"));
    first.Start();
  }
  const int before = ThreadsInProcess();
  StartServer();
  // The event threads, the workers and the one thread of side work.
  EXPECT_EQ(ThreadsInProcess(), before + static_cast<int>(kEventThreads * (1 + kIoContextThreads) + kWorkers + 1));
  TestClient client(port_);
  ASSERT_TRUE(client.Send(Get("/ports")));
  const auto r = client.ReadResponse();
  ASSERT_TRUE(r);
  // A handler sees the connection's two ports.
  EXPECT_EQ(r->body(), std::to_string(client.socket().local_endpoint().port()) + " " + std::to_string(port_));
  {
    // A server that cannot listen leaves nothing behind.
    Server other(routes_.router);
    EXPECT_FALSE(other.Listen("127.0.0.1:" + std::to_string(port_)));
  }
  server_->Stop();
  EXPECT_TRUE(server_->Wait());
  server_.reset();
  EXPECT_EQ(ThreadsInProcess(), before);
}

// Connections that send half a head, or a whole request refused at once,
// cost no thread, however many they are.
TEST_F(ServerTest, ConnectionsHoldNoThread) {
  StartServer();
  const int serving = ThreadsInProcess();
  std::vector<std::unique_ptr<TestClient>> half, whole;
  for (int i = 0; i < 200; ++i) {
    half.push_back(std::make_unique<TestClient>(port_));
    ASSERT_TRUE(half.back()->Send("GET /slow HTTP/1.1\r\nHost: x\r\nX-Half: "));
    whole.push_back(std::make_unique<TestClient>(port_));
    ASSERT_TRUE(whole.back()->Send(Get("/nowhere")));
  }
  for (auto& client : whole) {
    const auto r = client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->result_int(), 404);
  }
  EXPECT_EQ(ThreadsInProcess(), serving);
  EXPECT_EQ(routes_.slow_runs, 0);
  // The half heads end, and are served like any other.
  for (auto& client : half) ASSERT_TRUE(client->Send("1\r\n\r\n"));
  for (auto& client : half) {
    const auto r = client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body(), "slow");
  }
  EXPECT_EQ(ThreadsInProcess(), serving);
}

// Work that waits runs on the workers: with every event thread's worth of
// it waiting, a request answered at once still gets through and lets it go.
TEST_F(ServerTest, SlowWorkNeverRunsOnTheEventThreads) {
  Gate gate;
  routes_.router.Handle("/wait", [&gate](const Request&) -> Answer {
    return SlowWork([&gate](Workers&) {
      Response r;
      r.body = gate.Pass() ? "passed" : "timed out";
      return r;
    });
  });
  routes_.router.Handle("/open", [&gate](const Request&) {
    gate.Open();
    return Response{};
  });
  StartServer();
  std::vector<std::unique_ptr<TestClient>> waiting;
  for (unsigned i = 0; i < kEventThreads; ++i) {
    waiting.push_back(std::make_unique<TestClient>(port_));
    ASSERT_TRUE(waiting.back()->Send(Get("/wait")));
  }
  std::this_thread::sleep_for(100ms);
  TestClient opener(port_);
  ASSERT_TRUE(opener.Send(Get("/open")));
  ASSERT_TRUE(opener.ReadResponse());
  for (auto& client : waiting) {
    const auto r = client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body(), "passed");
  }
}

// Requests on one connection are answered in order, whichever run at once
// and whichever on the workers.
TEST_F(ServerTest, PipelinedRequestsOfEveryKindAreAnsweredInOrder) {
  StartServer();
  TestClient client(port_);
  ASSERT_TRUE(client.Send(Get("/v") + Get("/slow") + Get("/v") + Get("/file") + Get("/v", /*close=*/true)));
  std::vector<std::string> bodies;
  while (auto r = client.ReadResponse()) bodies.push_back(r->body());
  ASSERT_EQ(bodies.size(), 5u);
  EXPECT_EQ(bodies[0], "v");
  EXPECT_EQ(bodies[1], "slow");
  EXPECT_EQ(bodies[2], "v");
  EXPECT_TRUE(bodies[3] == file_.bytes()) << "the file's bytes, whole";
  EXPECT_EQ(bodies[4], "v");
  EXPECT_EQ(client.ended(), TestClient::Ended::kClosed) << "Connection: close is honoured";
}

// A file to a client that reads nothing waits on the event threads, not on
// a worker: other requests go on, and the file goes out whole once read.
TEST_F(ServerTest, AClientThatDoesNotReadItsFileHoldsNoWorker) {
  StartServer();
  std::vector<std::unique_ptr<TestClient>> stalled;
  for (unsigned i = 0; i < 2 * kWorkers; ++i) {
    stalled.push_back(std::make_unique<TestClient>(port_, /*small_receive_buffer=*/true));
    ASSERT_TRUE(stalled.back()->Send(Get("/file")));
  }
  std::this_thread::sleep_for(200ms);  // let them fill their sockets
  TestClient other(port_);
  ASSERT_TRUE(other.Send(Get("/slow")));
  const auto r = other.ReadResponse();
  ASSERT_TRUE(r) << "a worker is held by a client that does not read";
  EXPECT_EQ(r->body(), "slow");
  for (auto& client : stalled) {
    const auto file = client->ReadResponse();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->body() == file_.bytes());
  }
}

// The bytes of requests still arriving are capped across connections: past
// the budget, the connection holding the most is answered 503 and closed,
// and the others are served.
TEST_F(ServerTest, ArrivingBytesPastTheBudgetShedTheLargestHolder) {
  StartServer({.arriving_budget = std::size_t{1} << 20});
  auto fields = [](char name, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "X-" + std::string(1, name) + std::to_string(i) + ": " + std::string(1000, name) + "\r\n";
    return out;
  };
  TestClient small(port_), large(port_);
  ASSERT_TRUE(small.Send("GET /v HTTP/1.1\r\n" + fields('s', 100)));
  ASSERT_TRUE(large.Send("GET /v HTTP/1.1\r\n" + fields('l', 1000)));
  const std::string shed = large.ReadToClose();
  EXPECT_EQ(large.ended(), TestClient::Ended::kClosed);
  EXPECT_TRUE(shed.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << shed.substr(0, 200);
  EXPECT_NE(shed.find("Connection: close\r\n"), std::string::npos);
  ASSERT_TRUE(small.Send("\r\n"));
  const auto r = small.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body(), "v");
}

// A request pipelined behind an answer is a request still arriving while
// it waits for its turn: when the bytes it holds put the connection past the
// budget, its client is told so with 503, not left with a close it cannot
// tell from a lost connection.
TEST_F(ServerTest, APipelinedRequestPastTheBudgetIsAnswered503) {
  StartServer({.arriving_budget = 1024});
  std::string pipelined = "GET /v HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 8; ++i) pipelined += "X-Pad" + std::to_string(i) + ": " + std::string(1000, 'p') + "\r\n";
  TestClient client(port_);
  // One send, so that the first read takes the answered request and the
  // start of the next one together.
  ASSERT_TRUE(client.Send(Get("/v") + pipelined));
  const auto first = client.ReadResponse();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body(), "v");
  const std::string shed = client.ReadToClose();
  EXPECT_EQ(client.ended(), TestClient::Ended::kClosed);
  EXPECT_TRUE(shed.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << shed.substr(0, 200);
  EXPECT_NE(shed.find("Connection: close\r\n"), std::string::npos);
}

// Work whose client reset its connection while the work waited for a
// worker is dropped before a worker starts it; that of a client that only
// ended its sending is done and answered; a fresh request is served.
TEST_F(ServerTest, WorkForAClientThatResetIsNotDone) {
  Gate gate;
  routes_.router.Handle("/wait", [&gate](const Request&) -> Answer {
    return SlowWork([&gate](Workers&) {
      Response r;
      r.body = gate.Pass() ? "passed" : "timed out";
      return r;
    });
  });
  StartServer();
  // Every worker waits at the gate; what comes next waits for them.
  std::vector<std::unique_ptr<TestClient>> waiting;
  for (unsigned i = 0; i < kWorkers; ++i) {
    waiting.push_back(std::make_unique<TestClient>(port_));
    ASSERT_TRUE(waiting.back()->Send(Get("/wait")));
  }
  std::this_thread::sleep_for(100ms);
  TestClient ended(port_);
  ASSERT_TRUE(ended.Send(Get("/slow")));
  boost::system::error_code shut;
  ended.socket().shutdown(boost::asio::socket_base::shutdown_send, shut);
  ASSERT_FALSE(shut);
  for (int i = 0; i < 20; ++i) {
    TestClient gone(port_);
    ASSERT_TRUE(gone.Send(Get("/slow")));
    std::this_thread::sleep_for(5ms);  // the request is read and waits
    boost::system::error_code ignored;
    gone.socket().set_option(boost::asio::socket_base::linger(true, 0), ignored);
    gone.socket().close(ignored);  // a reset
  }
  std::this_thread::sleep_for(200ms);
  gate.Open();
  for (auto& client : waiting) ASSERT_TRUE(client->ReadResponse());
  const auto answer = ended.ReadResponse();
  ASSERT_TRUE(answer) << "the work of a client that ended its sending was dropped";
  EXPECT_EQ(answer->body(), "slow");
  TestClient fresh(port_);
  ASSERT_TRUE(fresh.Send(Get("/slow")));
  const auto r = fresh.ReadResponse();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body(), "slow");
  EXPECT_EQ(routes_.slow_runs, 2) << "work done for clients that were gone";
}

// An answer the server closes the connection after, to a client that reads
// slowly and sends more meanwhile: the close lingers, so the client reads
// the whole answer rather than a reset that drops what it had not read.
TEST_F(ServerTest, ACloseNeverCutsTheAnswerShort) {
  const std::string big(512 * 1024, 'b');
  routes_.router.Handle("/big", [&big](const Request&) {
    Response r;
    r.body = big;
    return r;
  });
  StartServer();
  TestClient client(port_, /*small_receive_buffer=*/true);
  ASSERT_TRUE(client.Send(Get("/big", /*close=*/true)));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(client.Send(Get("/v")));
  const auto r = client.ReadResponse();
  ASSERT_TRUE(r) << "the answer cut short";
  EXPECT_TRUE(r->body() == big) << r->body().size() << " bytes of the body arrived";
  (void)client.ReadToClose();
  EXPECT_EQ(client.ended(), TestClient::Ended::kClosed);
}

// The Date of an answer is the time it was made, not the time the
// connection began to wait for the request.
TEST_F(ServerTest, DateIsTheTimeOfTheAnswer) {
  StartServer();
  TestClient client(port_);
  ASSERT_TRUE(client.Send(Get("/v")));
  ASSERT_TRUE(client.ReadResponse());
  std::this_thread::sleep_for(2100ms);
  const std::time_t sent = std::time(nullptr);
  ASSERT_TRUE(client.Send(Get("/v")));
  const auto r = client.ReadResponse();
  ASSERT_TRUE(r);
  const std::time_t answered = std::time(nullptr);
  const std::string date((*r)[boost::beast::http::field::date]);
  bool between = false;
  for (std::time_t t = sent; t <= answered; ++t) between = between || date == HttpDate(t);
  EXPECT_TRUE(between) << date << " is not between the request and its answer";
}

}  // namespace
}  // namespace fontloop::net
