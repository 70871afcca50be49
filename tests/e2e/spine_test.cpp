// The service's frame over real TCP: start-up, the lock, the ports, the
// version endpoint and the HTTP server's behaviour.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "harness.h"
#include "harness_posix.h"

namespace fontloop::e2e {
namespace {
namespace fs = std::filesystem;

class ServiceTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::unique_ptr<ServiceProcess> Start(const Launch& launch = {}) {
    return std::make_unique<ServiceProcess>(dir_.path(), ServiceEnv(dir_.path() / "win", dir_.path() / "local"),
                                            launch);
  }
  // Starts the service and waits until it holds the lock and listens on the first port.
  std::unique_ptr<ServiceProcess> StartServing(const Launch& launch = {}) {
    auto p = Start(launch);
    EXPECT_TRUE(WaitForLock(dir_.path(), p->pid())) << p->Stdout() << p->Stderr();
    EXPECT_TRUE(WaitForPort(kPorts[0])) << p->Stdout() << p->Stderr();
    EXPECT_TRUE(WaitForStartupReport(*p)) << p->Stdout() << p->Stderr();
    return p;
  }
};

TEST_F(ServiceTest, StartsTakesTheLockAndServesTheFirstPort) {
  auto service = StartServing();
  EXPECT_EQ(service->Stdout(), "main start\n");
  // Standard error says where it serves and what it reads; neither font
  // directory exists here, and each gets its warning.
  const std::string win_fonts = (dir_.path() / "win" / "Fonts").string();
  EXPECT_EQ(service->Stderr(), "fontloop: serving 127.0.0.1:" + std::to_string(kPorts[0]) +
                                   "; font directories: " + win_fonts + ", " +
                                   (dir_.path() / "local" / "Microsoft" / "Windows" / "Fonts").string() + "\n" +
                                   "fontloop: warning: font directory " + win_fonts +
                                   " does not exist, so no fonts are read from it\n" + "fontloop: warning: font directory " +
                                   (dir_.path() / "local" / "Microsoft" / "Windows" / "Fonts").string() +
                                   " does not exist, so no fonts are read from it\n");
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(service->pid()));
  EXPECT_EQ(fs::status(dir_.path() / "plop.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ServiceTest, ASecondInstanceInTheSameDirectoryStops) {
  auto first = StartServing();
  auto second = Start();
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_EQ(second->Stdout(), "main start\nAn instance already exists\n");
  EXPECT_TRUE(first->Alive());
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(first->pid()));
}

TEST_F(ServiceTest, ALeftOverLockFileIsReplaced) {
  {
    std::ofstream(dir_.path() / "plop.lock") << "999999";
  }
  auto service = StartServing();
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(service->pid()));
  // The file outlives its owner, and a killed owner never blocks the next start.
  service.reset();
  EXPECT_TRUE(fs::exists(dir_.path() / "plop.lock"));
  auto next = StartServing();
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(next->pid()));
}

// The lock belongs to the working folder: removing or renaming its file
// while the instance runs lets no second one in. An empty folder left under
// the lock's name blocks nothing.
TEST_F(ServiceTest, TheLockHoldsWhenItsFileIsRemovedOrRenamed) {
  fs::create_directory(dir_.path() / "plop.lock");
  auto first = StartServing();
  // Renamed first, then removed under its new name.
  for (const bool remove : {false, true}) {
    if (remove) {
      ASSERT_TRUE(fs::remove(dir_.path() / "plop.old"));
    } else {
      fs::rename(dir_.path() / "plop.lock", dir_.path() / "plop.old");
    }
    auto second = Start();
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(second->Stdout(), "main start\nAn instance already exists\n") << (remove ? "removed" : "renamed");
    EXPECT_TRUE(first->Alive());
  }
}

TEST_F(ServiceTest, OfManySimultaneousStartsExactlyOneSurvives) {
  for (int round = 0; round < 5; ++round) {
    std::vector<std::unique_ptr<ServiceProcess>> starts;
    for (int i = 0; i < 12; ++i) starts.push_back(Start());
    // Wait until all but one have ended (or time runs out).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<ServiceProcess*> alive;
    do {
      alive.clear();
      for (auto& s : starts) {
        if (s->Alive()) alive.push_back(s.get());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (alive.size() > 1 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(alive.size(), 1u) << "round " << round;
    for (auto& s : starts) {
      if (s.get() == alive[0]) continue;
      EXPECT_EQ(s->Wait(), 0);
      EXPECT_EQ(s->Stdout(), "main start\nAn instance already exists\n");
    }
    EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(alive[0]->pid()));
  }
}

TEST_F(ServiceTest, WithoutAKeyItSaysWhatIsMissingAndTakesNoLock) {
  for (const char* value : {"", "0011", "not-hex-not-hex-not-hex-not-hex!"}) {
    auto env = ServiceEnv(dir_.path(), dir_.path());
    if (*value) {
      env["FONTLOOP_SIGN_KEY"] = value;
    } else {
      env.erase("FONTLOOP_SIGN_KEY");
    }
    ServiceProcess p(dir_.path(), env);
    EXPECT_EQ(p.Wait(), 1);
    const std::string said = p.Stderr();
    const std::string first_line = said.substr(0, said.find('\n'));
    EXPECT_NE(first_line.find("FONTLOOP_SIGN_KEY"), std::string::npos) << said;
    // A person who ran it by hand learns how it is meant to run.
    EXPECT_NE(said.find("systemctl --user enable --now fontloop"), std::string::npos) << said;
    EXPECT_NE(said.find("fontloop-key"), std::string::npos) << said;
    if (*value) {
      EXPECT_EQ(said.find(value), std::string::npos) << "never echoes the value";
    }
    EXPECT_EQ(p.Stdout(), "");
    EXPECT_FALSE(fs::exists(dir_.path() / "plop.lock"));
  }
}

TEST_F(ServiceTest, HelpAndVersionAnswerWithOrWithoutAKeyAndStartNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool on_stdout;
    std::string wanted;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, true, "systemctl --user enable --now fontloop"},
      {{"--version"}, 0, true, "fontloop v1.0.2\n"},
      {{"--port=1"}, 2, false, "no such option"},
  };
  for (const bool with_key : {true, false}) {
    for (const auto& c : cases) {
      auto env = ServiceEnv(dir_.path(), dir_.path());
      if (!with_key) env.erase("FONTLOOP_SIGN_KEY");
      Launch launch;
      launch.args = c.args;
      ServiceProcess p(dir_.path(), env, launch);
      EXPECT_EQ(p.Wait(), c.status) << c.args[0];
      const std::string said = c.on_stdout ? p.Stdout() : p.Stderr();
      EXPECT_NE(said.find(c.wanted), std::string::npos) << c.args[0] << ": " << said;
      EXPECT_EQ(c.on_stdout ? p.Stderr() : p.Stdout(), "") << c.args[0];
      EXPECT_FALSE(fs::exists(dir_.path() / "plop.lock")) << c.args[0];
    }
  }
}

TEST_F(ServiceTest, TakesTheNextPortWhenTheFirstIsHeld) {
  PortBlocker blocker(kPorts[0]);
  ASSERT_TRUE(blocker.ok());
  auto service = Start();
  ASSERT_TRUE(WaitForPort(kPorts[1]));
  const auto r = ParseResponse(Exchange(kPorts[1], Get("/font/version?" + SignedQuery("/font/version"))));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
}

TEST_F(ServiceTest, AnInstanceInAnotherDirectoryServesTheNextPort) {
  auto first = StartServing();
  TempDir other;
  ServiceProcess second(other.path(), ServiceEnv(other.path(), other.path()));
  ASSERT_TRUE(WaitForPort(kPorts[1]));
  EXPECT_TRUE(first->Alive());
  EXPECT_TRUE(second.Alive());
}

// A service that cannot serve says why, and fails: the one that starts it
// (a unit, a script) learns that it does not run.
TEST_F(ServiceTest, WithEveryPortHeldItSaysSoAndFails) {
  std::vector<std::unique_ptr<PortBlocker>> blockers;
  for (int port : kPorts) {
    blockers.push_back(std::make_unique<PortBlocker>(port));
    ASSERT_TRUE(blockers.back()->ok());
  }
  auto service = Start();
  EXPECT_EQ(service->Wait(), 1);
  EXPECT_EQ(service->Stdout(), "main start\n");
  const std::string said = service->Stderr();
  EXPECT_TRUE(said.starts_with("fontloop: no port could be served (31248: ")) << said;
  for (int port : kPorts) EXPECT_NE(said.find(std::to_string(port) + ": "), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(dir_.path() / "plop.lock"));
}

// The processes of the user nobody now, threads counted.
long NobodysThreads() {
  long count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    long uid = -1, threads = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Uid:")) uid = std::stol(line.substr(4));
      if (line.starts_with("Threads:")) threads = std::stol(line.substr(8));
    }
    if (uid == 65534) count += threads;
  }
  return count;
}

// A thread that cannot be made is a failure at start that says so, not an
// abort.
TEST_F(ServiceTest, AThreadThatCannotBeMadeFailsTheStartWithItsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run the service as another user";
  fs::permissions(dir_.path(), fs::perms::all);
  Launch launch;
  launch.as_nobody = true;
  // The service's own process, and one thread more.
  launch.processes = NobodysThreads() + 2;
  ServiceProcess service(dir_.path(), ServiceEnv(dir_.path() / "win", dir_.path() / "local"), launch);
  EXPECT_EQ(service.Wait(), 1);
  EXPECT_NE(service.Stderr().find("start a thread: "), std::string::npos) << service.Stderr();
}

// A working folder that cannot hold the lock is no other instance: the
// reason goes to standard error and the start fails. A live instance's lock
// still gives its line and status 0 (ASecondInstanceInTheSameDirectoryStops).
TEST_F(ServiceTest, AFolderThatCannotHoldTheLockSaysWhyAndFails) {
  const fs::path folder = dir_.path() / "read-only";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  fs::permissions(dir_.path(), fs::perms::all);
  auto env = ServiceEnv(dir_.path() / "win", dir_.path() / "local");
  // Root may write anywhere: the service runs as nobody here.
  Launch launch;
  launch.as_nobody = ::geteuid() == 0;
  ServiceProcess service(folder, env, launch);
  EXPECT_EQ(service.Wait(), 1);
  EXPECT_EQ(service.Stdout(), "main start\n");
  EXPECT_TRUE(service.Stderr().starts_with("fontloop: cannot take the lock: ")) << service.Stderr();
  EXPECT_FALSE(fs::exists(folder / "plop.lock"));
}

TEST_F(ServiceTest, VersionResponseBytes) {
  auto service = StartServing();
  const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version"))));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, "HTTP/1.1");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "\"v1.0.2\"");
  std::vector<std::pair<std::string, std::string>> want = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "Content-Type,AccessToken,X-CSRF-Token, Authorization, Token"},
      {"Access-Control-Allow-Credentials", "true"},
      {"Access-Control-Allow-Methods", "GET, OPTIONS"},
      {"Content-Type", "application/json;charset=UTF-8"},
      {"Access-Control-Allow-Private-Network", "true"},
      {"Date", *r->Header("Date")},
      {"Content-Length", "8"},
      {"Connection", "close"},
  };
  EXPECT_EQ(r->headers, want);
  EXPECT_TRUE(r->Header("Date")->ends_with(" GMT"));
}

TEST_F(ServiceTest, ErrorResponseBytes) {
  auto service = StartServing();
  struct Case {
    std::string query;
    std::string body;
  } cases[] = {
      {SignedQuery("/font/version") + "0", "sign wrong\n"},
      {"", "time wrong\n"},
      {SignedQuery("/font/version", -16), "time wrong\n"},
      {"t=" + SignedQuery("/font/version").substr(2, 10), "rand wrong\n"},
  };
  for (const auto& c : cases) {
    const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/version?" + c.query)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body, c.body);
    std::vector<std::pair<std::string, std::string>> want = {
        {"Content-Type", "text/plain; charset=utf-8"},
        {"X-Content-Type-Options", "nosniff"},
        {"Date", *r->Header("Date")},
        {"Content-Length", std::to_string(c.body.size())},
        {"Connection", "close"},
    };
    EXPECT_EQ(r->headers, want) << c.query;
  }
}

TEST_F(ServiceTest, NotFoundAndRedirect) {
  auto service = StartServing();
  for (const char* path : {"/font/version/", "/FONT/VERSION", "/", "/debug/pprof/"}) {
    const auto r = ParseResponse(Exchange(kPorts[0], Get(path)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body, "404 page not found\n");
  }
  const auto r = ParseResponse(Exchange(kPorts[0], Get("//font/version?t=1&r=2")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 301);
  EXPECT_EQ(*r->Header("Location"), "/font/version?t=1&r=2");
}

TEST_F(ServiceTest, EveryMethodIsAnsweredAlikeAndHeadHasNoBody) {
  auto service = StartServing();
  const std::string target = "/font/version?" + SignedQuery("/font/version");
  for (const char* method : {"GET", "POST", "OPTIONS", "PUT"}) {
    const auto r = ParseResponse(Exchange(kPorts[0], Get(target, method)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << method;
    EXPECT_EQ(r->body, "\"v1.0.2\"") << method;
  }
  const std::string raw = Exchange(kPorts[0], Get(target, "HEAD"));
  std::size_t used = 0;
  const auto head = ParseResponse(raw, &used, true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(*head->Header("Content-Length"), "8");
  EXPECT_EQ(used, raw.size()) << "no body after the head";
  const auto unsigned_options = ParseResponse(Exchange(kPorts[0], Get("/font/version", "OPTIONS")));
  ASSERT_TRUE(unsigned_options);
  EXPECT_EQ(unsigned_options->status, 500);
  EXPECT_EQ(unsigned_options->body, "time wrong\n");
}

TEST_F(ServiceTest, Http10AndPersistentConnections) {
  auto service = StartServing();
  const std::string target = "/font/version?" + SignedQuery("/font/version");
  const auto r10 = ParseResponse(Exchange(kPorts[0], "GET " + target + " HTTP/1.0\r\n\r\n"));
  ASSERT_TRUE(r10);
  EXPECT_EQ(r10->version, "HTTP/1.0");
  EXPECT_EQ(r10->body, "\"v1.0.2\"");

  // Two requests on one connection, the second asking to close.
  const std::string two = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n" + Get(target, "POST");
  const std::string raw = Exchange(kPorts[0], two);
  std::size_t used = 0;
  const auto a = ParseResponse(raw, &used);
  ASSERT_TRUE(a);
  const auto b = ParseResponse(raw.substr(used));
  ASSERT_TRUE(b);
  EXPECT_EQ(a->body, "\"v1.0.2\"");
  EXPECT_EQ(b->body, "\"v1.0.2\"");
}

TEST_F(ServiceTest, BadRequestsGetAClearAnswerAndTheServiceLivesOn) {
  auto service = StartServing();
  const std::string startup_report = service->Stderr();
  const std::string version = "/font/version?" + SignedQuery("/font/version");
  struct Case {
    const char* what;
    std::string raw;
    int status;
  } cases[] = {
      {"not HTTP", "GARBAGE\r\n\r\n", 400},
      {"a bad escape", Get("/font/%zz"), 400},
      {"a header block over 1 MiB", "GET / HTTP/1.1\r\nX-Big: " + std::string(2 << 20, 'a') + "\r\n\r\n", 431},
      {"a field of 64 KiB", "GET / HTTP/1.1\r\nX: " + std::string(65534, 'a') + "\r\n\r\n", 431},
      {"a 70 KB cookie", "GET " + version + " HTTP/1.1\r\nCookie: " + std::string(70000, 'c') + "\r\n\r\n", 431},
      {"a long trailer field",
       "POST " + version + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: " + std::string(70000, 't') +
           "\r\n\r\n",
       431},
      // The body would be a second request if it were not refused unread.
      {"a transfer coding that leaves the length unknown",
       "POST " + version + " HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n" + Get(version), 400},
  };
  for (const auto& c : cases) {
    const std::string raw = Exchange(kPorts[0], c.raw);
    std::size_t used = 0;
    const auto r = ParseResponse(raw, &used);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    EXPECT_EQ(*r->Header("Connection"), "close") << c.what;
    EXPECT_EQ(used, raw.size()) << c.what << ": one answer, then the connection ends";
  }
  EXPECT_EQ(service->Stderr(), startup_report) << "nothing on standard error after the start-up report";

  // Clients that vanish mid-request and mid-response.
  for (const std::string& partial : {std::string("GET /font/ver"), Get("/font/version?" + SignedQuery("/font/version"))}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPorts[0]);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
    linger hard{1, 0};  // reset, not a polite close
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(service->Alive());
  const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version"))));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

}  // namespace
}  // namespace fontloop::e2e

namespace fontloop::e2e {
namespace {

// Reads from the socket until `end` has arrived, the peer closes, or a read
// times out.
std::string ReceiveUntil(int fd, std::string_view end) {
  std::string got;
  char buf[4096];
  while (got.find(end) == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// The client sends its body only after "100 Continue"; a server that waited
// for the body first would stall it until a time-out.
TEST_F(ServiceTest, AClientThatExpectsContinueIsToldToGoOn) {
  auto service = StartServing();
  const int fd = Connect(kPorts[0]);
  ASSERT_GE(fd, 0);
  const std::string head = "POST /font/version?" + SignedQuery("/font/version") +
                           " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n"
                           "Connection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(ReceiveUntil(fd, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_EQ(::send(fd, "hello", 5, MSG_NOSIGNAL), 5);
  const auto r = ParseResponse(ReceiveUntil(fd, "\"v1.0.2\""));
  ::close(fd);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "\"v1.0.2\"");
}

// Started with standard descriptors closed, the service points them at
// /dev/null before it opens anything, so the lock file never becomes standard
// output and holds nothing but the process id.
TEST_F(ServiceTest, ClosedStandardDescriptorsNeverReachTheLockFile) {
  for (const Launch& launch : {Launch{.close_stdout = true}, Launch{.close_stdin = true, .close_stdout = true}}) {
    ServiceProcess service(dir_.path(), ServiceEnv(dir_.path() / "win", dir_.path() / "local"), launch);
    ASSERT_TRUE(WaitForLock(dir_.path(), service.pid())) << service.Stderr();
    ASSERT_TRUE(WaitForPort(kPorts[0])) << service.Stderr();
    const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/list?" + SignedQuery("/font/list"))));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(service.pid()));
    for (const char* fd : {"0", "1"}) {
      EXPECT_EQ(fs::read_symlink(fs::path("/proc") / std::to_string(service.pid()) / "fd" / fd), "/dev/null") << fd;
    }
  }
}




// Clients without the key hold no thread of the service: half heads, and
// complete requests that are refused, on many connections at once. A signed
// list is answered meanwhile.
TEST_F(ServiceTest, KeylessConnectionsHoldNoThread) {
  auto service = StartServing();
  ASSERT_NE(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version"))).find("v1.0.2"), std::string::npos);
  const long threads = ProcStatus(service->pid(), "Threads");
  std::vector<int> half, unsigned_list;
  for (int i = 0; i < 500; ++i) {
    half.push_back(Connect(kPorts[0]));
    ASSERT_GE(half.back(), 0);
    const std::string part = "GET /font/list?t=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Part: ";
    ASSERT_EQ(::send(half.back(), part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  }
  for (int i = 0; i < 200; ++i) {
    unsigned_list.push_back(Connect(kPorts[0]));
    ASSERT_GE(unsigned_list.back(), 0);
    const std::string request = "GET /font/list?t=1&r=2&s=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(unsigned_list.back(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
  }
  for (const int fd : unsigned_list) {
    const auto r = ParseResponse(ReceiveUntil(fd, "time wrong\n"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
  }
  EXPECT_EQ(ProcStatus(service->pid(), "Threads"), threads);
  const auto list = ParseResponse(Exchange(kPorts[0], Get("/font/list?" + SignedQuery("/font/list"))));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(ProcStatus(service->pid(), "Threads"), threads);
  for (const int fd : half) ::close(fd);
  for (const int fd : unsigned_list) ::close(fd);
}

// A sanitizer's runtime shadows every page the service touches, several
// times over: resident memory says nothing about the service's own there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryIsTheServices = false;
#else
constexpr bool kResidentMemoryIsTheServices = true;
#endif

// Heads of just under a megabyte that never end: together they hold no more
// than the service's budget for requests still arriving (those past it get
// 503 and are closed), and once they close the memory goes back.
TEST_F(ServiceTest, HeadsStillArrivingAreCappedAndTheirMemoryGoesBack) {
  auto service = StartServing();
  ASSERT_NE(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version"))).find("v1.0.2"), std::string::npos);
  const long rss_before = ProcStatus(service->pid(), "VmRSS");
  std::string head = "GET /font/list HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  while (head.size() < (1 << 20) - 70000) head += "X-Fill: " + std::string(60000, 'f') + "\r\n";
  constexpr int kClients = 100;
  std::vector<int> clients;
  std::vector<std::thread> senders;
  // Ends the senders that still wait, then closes every connection.
  auto close_all = [&] {
    for (const int fd : clients) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : senders) t.join();
    senders.clear();
    for (const int fd : clients) ::close(fd);
    clients.clear();
  };
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } at_end{close_all};
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Connect(kPorts[0]));
    ASSERT_GE(clients.back(), 0);
    const int fd = clients.back();
    // The service may close a connection while its head is still being sent.
    senders.emplace_back([fd, &head] { ::send(fd, head.data(), head.size(), MSG_NOSIGNAL); });
  }
  // 100 MB arriving against a budget of 32 MiB: most are shed.
  std::vector<bool> closed(kClients, false);
  std::vector<std::string> answers(kClients);
  int shed = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (int i = 0; i < kClients; ++i) {
      if (!closed[i] && ClosedByService(clients[i], &answers[i])) {
        closed[i] = true;
        ++shed;
      }
    }
    return shed >= kClients - 40;
  })) << shed << " shed";
  for (int i = 0; i < kClients; ++i) {
    if (closed[i]) {
      EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << answers[i];
    }
  }
  const long rss_held = ProcStatus(service->pid(), "VmRSS");
  if (kResidentMemoryIsTheServices) {
    EXPECT_LT(rss_held, rss_before + 48 * 1024) << "KiB resident while the heads arrive";
  }
  close_all();
  if (kResidentMemoryIsTheServices) {
    EXPECT_TRUE(WaitFor([&] { return ProcStatus(service->pid(), "VmRSS") < rss_before + 6 * 1024; }))
        << ProcStatus(service->pid(), "VmRSS") << " KiB resident after they closed, " << rss_before << " before";
  }
  EXPECT_EQ(ParseResponse(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version"))))->status, 200);
}

// A list reads only the ranges of a file that describe its faces, into
// memory that goes with the file: its peak resident memory is a few MiB
// whether the service runs on two processors or on every one of the
// machine's, twenty lists at once cost at most twice what one does, and the
// memory goes back once they are done. The files are large, with bytes
// after their tables, so a reader that took whole files, or a buffer per
// worker, would pass the bounds several times over.
TEST_F(ServiceTest, AListsMemoryIsAFewMiBOnAnyNumberOfProcessorsAndTwentyCostAtMostTwiceOne) {
  const fs::path fonts = dir_.path() / "win" / "Fonts";
  fs::create_directories(fonts);
  const std::string font = ReadFile(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSans.ttf");
  const std::string padded = font + std::string(std::size_t{8} << 20, '\0');
  for (int i = 0; i < 8; ++i) std::ofstream(fonts / ("f" + std::to_string(i) + ".ttf"), std::ios::binary) << padded;
  const std::string request = Get("/font/list?" + SignedQuery("/font/list"));
  // The peak resident memory (KiB) of a service that answered `count` lists at once.
  auto peak_after = [&](int processors, int count) -> long {
    Launch launch;
    launch.processors = processors;
    auto service = StartServing(launch);
    const auto version = ParseResponse(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version"))));
    EXPECT_TRUE(version && version->status == 200);
    const long rss_before = ProcStatus(service->pid(), "VmRSS");
    std::vector<std::future<std::optional<HttpResponse>>> lists;
    for (int i = 0; i < count; ++i)
      lists.push_back(std::async(std::launch::async, [&] { return ParseResponse(Exchange(kPorts[0], request)); }));
    for (auto& list : lists) {
      const auto r = list.get();
      EXPECT_TRUE(r && r->status == 200 && r->body.find("\"DejaVuSans\"") != std::string::npos);
    }
    const long peak = ProcStatus(service->pid(), "VmHWM");
    if (kResidentMemoryIsTheServices) {
      EXPECT_TRUE(WaitFor([&] { return ProcStatus(service->pid(), "VmRSS") < rss_before + 8 * 1024; }))
          << ProcStatus(service->pid(), "VmRSS") << " KiB resident after the lists, " << rss_before << " before";
    }
    return peak;
  };
  for (const int processors : {2, 0}) {
    SCOPED_TRACE(processors == 0 ? std::string("every processor") : std::to_string(processors) + " processors");
    const long one = peak_after(processors, 1);
    const long twenty = peak_after(processors, 20);
    if (kResidentMemoryIsTheServices) {
      EXPECT_LE(one, 24 * 1024) << "KiB at the peak of one list";
      EXPECT_LE(twenty, 2 * one) << "KiB at the peak of twenty lists at once; one list's " << one;
    }
  }
}

// Each idle connection holds a descriptor. The soft limit is raised to the
// hard one at start-up; when descriptors run out, the connection idle
// longest is closed to make room for the new client, which is served at once.
TEST_F(ServiceTest, AtTheDescriptorLimitTheConnectionIdleLongestMakesRoom) {
  constexpr int kSoft = 32, kHard = 128, kConnections = 160;
  ServiceProcess service(dir_.path(), ServiceEnv(dir_.path() / "win", dir_.path() / "local"),
                         Launch{.open_files_soft = kSoft, .open_files_hard = kHard});
  ASSERT_TRUE(WaitForLock(dir_.path(), service.pid()));
  ASSERT_TRUE(WaitForPort(kPorts[0]));
  const std::string limits = ReadFile(fs::path("/proc") / std::to_string(service.pid()) / "limits");
  EXPECT_NE(limits.find("Max open files            128                  128"), std::string::npos) << limits;
  const std::string request = Get("/font/version?" + SignedQuery("/font/version"));
  // One request served first: UBSan checks a type's first use through a pipe
  // of its own, which a process out of descriptors cannot open, and would
  // take the out-of-descriptors parse for a fault.
  ASSERT_NE(Exchange(kPorts[0], request).find("\"v1.0.2\""), std::string::npos);

  std::vector<int> idle;
  for (int i = 0; i < kConnections; ++i) {
    idle.push_back(Connect(kPorts[0]));
    ASSERT_GE(idle.back(), 0) << i;
  }
  // Every one of them is taken in: the first ones made room.
  const int last_fd = idle.back();
  ASSERT_EQ(::send(last_fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  const auto last = ParseResponse(ReceiveUntil(last_fd, "\"v1.0.2\""));
  ASSERT_TRUE(last) << "the newest connection was not served";
  EXPECT_EQ(last->status, 200);
  EXPECT_TRUE(WaitFor([&] { return ClosedByService(idle[0]); })) << "the connection idle longest stays open";
  // A new client is served at once, too.
  const auto fresh = ParseResponse(Exchange(kPorts[0], request));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 200);
  for (const int fd : idle) ::close(fd);
  EXPECT_TRUE(service.Alive());
}

}  // namespace
}  // namespace fontloop::e2e
