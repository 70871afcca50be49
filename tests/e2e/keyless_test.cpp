// What clients without the key (and signed clients that go away) can make
// the service hold, tried from outside as a local program would: memory,
// descriptors, workers, standard output. Each case holds its load, checks
// the service's resident memory or descriptors from /proc and that a fresh
// signed request is still answered, and that the memory goes back after.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "harness_posix.h"

namespace fontloop::e2e {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A sanitizer's runtime shadows every page the service touches, several
// times over: resident memory says nothing about the service's own there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryIsTheServices = false;
#else
constexpr bool kResidentMemoryIsTheServices = true;
#endif

// The unoptimised, instrumented build of the sanitizers serves a load some
// forty times slower: a fresh request's time waits for it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::seconds kFreshAnswerWithin{120};
#else
constexpr std::chrono::seconds kFreshAnswerWithin{10};
#endif

// Connections this test holds open, closed at its end.
class Clients {
 public:
  ~Clients() { CloseAll(); }
  // Opens `n` more; with `small_receive_buffer`, a client that reads nothing
  // fills up at once.
  void Open(int n, bool small_receive_buffer = false) {
    for (int i = 0; i < n; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // Its local port may be one the service or a later test listens on,
      // and stays in TIME_WAIT once this side closes: marked reusable, it
      // keeps no listener from binding it (as the harness's Connect does).
      const int one = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (small_receive_buffer) {
        const int size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
      }
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(kPorts[0]);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        ADD_FAILURE() << "connection " << i << " refused: " << std::strerror(errno);
        return;
      }
      fds_.push_back(fd);
    }
  }
  // Sends `data` on every connection at once, without waiting on any one:
  // until each has sent it all, or the service closed it.
  void SendToAll(const std::string& data) {
    std::vector<std::size_t> sent(fds_.size(), 0);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (bool busy = true; busy && std::chrono::steady_clock::now() < deadline;) {
      busy = false;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (sent[i] == data.size()) continue;
        const ssize_t n =
            ::send(fds_[i], data.data() + sent[i], data.size() - sent[i], MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent[i] += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) sent[i] = data.size();  // closed by the service
        if (sent[i] < data.size()) busy = true;
      }
      if (busy) std::this_thread::sleep_for(1ms);
    }
  }
  // Sends on the newest connection what its socket takes now, without
  // waiting for the service to read the rest.
  void SendWhatGoes(const std::string& data) {
    (void)::send(fds_.back(), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  // How many the service has closed; what came on them goes to `got`.
  int ClosedByTheService(std::vector<std::string>* got = nullptr) {
    if (got) got->resize(fds_.size());
    int closed = 0;
    for (std::size_t i = 0; i < fds_.size(); ++i) closed += ClosedByService(fds_[i], got ? &(*got)[i] : nullptr);
    return closed;
  }
  void CloseAll() {
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
  }
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;
};

class KeylessTest : public ::testing::Test {
 protected:
  fs::path Fonts() const { return dir_.path() / "win" / "Fonts"; }
  void CopyFixtures(const fs::path& from = FONTLOOP_FIXTURES_DIR) {
    fs::create_directories(Fonts());
    for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), Fonts() / entry.path().filename());
  }
  void Start(const Launch& launch = {}) {
    service_ = std::make_unique<ServiceProcess>(dir_.path(), ServiceEnv(dir_.path() / "win", dir_.path() / "local"),
                                                launch);
    ASSERT_TRUE(WaitForLock(dir_.path(), service_->pid())) << service_->Stderr();
    ASSERT_TRUE(WaitForPort(kPorts[0])) << service_->Stderr();
    ASSERT_TRUE(WaitForStartupReport(*service_)) << service_->Stderr();
    // Served once, so that what a first request pages in is there before
    // memory is measured.
    ASSERT_EQ(Version().value_or(HttpResponse{}).status, 200);
  }
  long Resident() const { return ProcStatus(service_->pid(), "VmRSS"); }
  static std::optional<HttpResponse> Version(std::chrono::seconds timeout = 20s) {
    return ParseResponse(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version")), timeout));
  }
  static std::optional<HttpResponse> List() {
    return ParseResponse(Exchange(kPorts[0], Get("/font/list?" + SignedQuery("/font/list"))));
  }
  // Resident memory comes back to within `kib` of `before`.
  void ExpectMemoryBack(long before, long kib) {
    if (!kResidentMemoryIsTheServices) return;
    EXPECT_TRUE(WaitFor([&] { return Resident() < before + kib; }))
        << Resident() << " KiB resident after the clients went, " << before << " KiB before";
  }

  TempDir dir_;
  std::unique_ptr<ServiceProcess> service_;
};

// Complete heads of 16 fields of 60 KB that announce a body of a megabyte
// and send one byte of it: the parsed fields count against the budget like
// the bytes still arriving, those past it get 503, and once the clients go
// the memory goes back.
TEST_F(KeylessTest, ParsedHeadsWaitingForTheirBodiesAreCountedAndGiveTheirMemoryBack) {
  Start();
  const long before = Resident();
  std::string head = "POST /font/list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n";
  for (int i = 0; i < 16; ++i) head += "X-Fill-" + std::to_string(i) + ": " + std::string(60000, 'f') + "\r\n";
  Clients clients;
  clients.Open(200);
  clients.SendToAll(head + "\r\nb");
  std::vector<std::string> got;
  ASSERT_TRUE(WaitFor([&] { return clients.ClosedByTheService(&got) >= 150; })) << clients.ClosedByTheService();
  if (kResidentMemoryIsTheServices) {
    EXPECT_LT(Resident(), before + 80 * 1024) << "KiB resident while 200 heads of a megabyte wait";
  }
  for (const std::string& answer : got) {
    if (!answer.empty()) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << answer.substr(0, 80);
    }
  }
  EXPECT_EQ(Version().value_or(HttpResponse{}).status, 200);
  clients.CloseAll();
  ExpectMemoryBack(before, 6 * 1024);
}

// Requests whose answer repeats them (a redirect's Location, the pairing
// window's refusal) from clients that never read: the answer repeats a few
// KiB at most, and nothing stays once they go, round after round.
TEST_F(KeylessTest, AnswersThatRepeatTheRequestRepeatAFewKibAndTheirMemoryGoesBack) {
  Start();
  const long before = Resident();
  const std::string redirect = "GET /./" + std::string(1000000, '\x80') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string pair =
      "GET /pair?origin=" + std::string(1000000, '"') + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kPorts[0]) +
      "\r\n\r\n";
  for (int round = 0; round < 3; ++round) {
    for (const std::string* request : {&redirect, &pair}) {
      Clients clients;
      clients.Open(32, /*small_receive_buffer=*/true);
      clients.SendToAll(*request);
      EXPECT_EQ(Version().value_or(HttpResponse{}).status, 200);
      if (kResidentMemoryIsTheServices) {
        EXPECT_LT(Resident(), before + 48 * 1024) << "KiB resident while 32 clients do not read, round " << round;
      }
    }
  }
  ExpectMemoryBack(before, 6 * 1024);
  // What such a client reads, once it reads: the status, and a short answer.
  const std::string answer = Exchange(kPorts[0], redirect);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 414 URI Too Long\r\n")) << answer.substr(0, 80);
  EXPECT_LT(answer.size(), 1024u);
}

// Clients that pipeline requests and never read their answers, at a
// descriptor limit of 64: they wait for their clients to read, and are
// closed to make room like idle ones, so a fresh signed request is served.
TEST_F(KeylessTest, ConnectionsThatNeverReadMakeRoomAtTheDescriptorLimit) {
  CopyFixtures();
  Start(Launch{.open_files_soft = 64, .open_files_hard = 64});
  const auto whole = List();
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  // Requests without the key, answered at once: more answers than the
  // client's buffer and the service's socket take.
  std::string pipelined;
  const std::string version = "GET /font/version HTTP/1.1\r\nHost: x\r\n\r\n";
  while (pipelined.size() < 64 * 1024) pipelined += version;
  Clients clients;
  for (int i = 0; i < 80; ++i) {
    clients.Open(1, /*small_receive_buffer=*/true);
    clients.SendWhatGoes(pipelined);
  }
  for (int i = 0; i < 3; ++i) {
    const auto r = Version(kFreshAnswerWithin);
    ASSERT_TRUE(r) << "a fresh signed request, " << i;
    EXPECT_EQ(r->status, 200);
    // The descriptors kept for signed work are still there.
    const auto list = List();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200) << list->body;
    EXPECT_TRUE(list->body == whole->body) << list->body.substr(0, 200);
  }
  EXPECT_LE(OpenDescriptors(service_->pid()), 64);
}

// Idle connections up to a descriptor limit of 256 take nothing from a
// signed list: it is whole. At a limit of 32, lists at once are whole or an
// error, never a shorter list.
TEST_F(KeylessTest, IdleConnectionsAtTheDescriptorLimitLeaveTheListWhole) {
  CopyFixtures();
  Start(Launch{.open_files_soft = 256, .open_files_hard = 256});
  const auto whole = List();
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  Clients clients;
  clients.Open(400);
  std::this_thread::sleep_for(200ms);  // accepted, or closed for the newer ones
  for (int i = 0; i < 3; ++i) {
    const auto r = List();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, whole->body) << "a list that met the limit the idle connections made";
  }
}

TEST_F(KeylessTest, ListsAtOnceAtATinyDescriptorLimitAreWholeOrAnError) {
  CopyFixtures();
  Start(Launch{.open_files_soft = 32, .open_files_hard = 32});
  const auto whole = List();
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  std::vector<std::thread> lists;
  std::vector<std::optional<HttpResponse>> answers(8);
  for (std::size_t i = 0; i < answers.size(); ++i) lists.emplace_back([&answers, i] { answers[i] = List(); });
  for (auto& list : lists) list.join();
  for (const auto& answer : answers) {
    // Past the connections allowed, a client may find its connection closed.
    if (!answer) continue;
    if (answer->status == 200) {
      EXPECT_EQ(answer->body, whole->body) << "a shorter list reported as whole";
    } else {
      EXPECT_EQ(answer->status, 500) << answer->body;
    }
  }
}

// Standard output is a pipe nobody reads (the harness reads it only when
// asked): unsigned lists, which print their line before the signature
// check, fill it; a signed request is answered all the same, and what did
// go out is whole lines.
TEST_F(KeylessTest, AStandardOutputNobodyReadsHoldsUpNoRequest) {
  Start();
  const std::string unsigned_list = "GET /font/list?t=1&r=2&s=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string pipelined;
  for (int i = 0; i < 240; ++i) pipelined += unsigned_list;
  Clients clients;
  clients.Open(16);
  clients.SendToAll(pipelined);  // 3,840 lines of 17 bytes: past what a pipe holds
  std::this_thread::sleep_for(500ms);
  const auto r = Version(10s);
  ASSERT_TRUE(r) << "a signed request waits for standard output";
  EXPECT_EQ(r->status, 200);
  const std::string out = service_->Stdout();
  ASSERT_TRUE(out.starts_with("main start\n"));
  for (std::size_t at = 11; at + 17 <= out.size(); at += 17) ASSERT_EQ(out.compare(at, 17, "rcv listFontInfo\n"), 0) << at;
}

// Thousands of idle connections and loops of pairing page loads, which ask
// whose each connection is: a signed file is served in about the time it
// takes without them.
TEST_F(KeylessTest, PairingPagesAmongThousandsOfConnectionsDoNotDelayAFile) {
  CopyFixtures();
  Start();
  const auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/file?fn=DejaVuSans.ttf&" + SignedQuery("/font/file"))));
    EXPECT_TRUE(r && r->status == 200);
    return std::chrono::steady_clock::now() - start;
  };
  auto alone = timed();
  for (int i = 0; i < 2; ++i) alone = std::min(alone, timed());
  // This test's own end of so many connections.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GE(limit.rlim_max, 6000u);
  const rlimit saved = limit;
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  struct Restore {
    rlimit saved;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &saved); }
  } restore{saved};
  Clients idle;
  idle.Open(5000);
  std::atomic<bool> stop = false;
  std::vector<std::thread> loops;
  const std::string pairings = "GET /pairings HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kPorts[0]) +
                               "\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < 32; ++i) {
    loops.emplace_back([&] {
      while (!stop) (void)Exchange(kPorts[0], pairings);
    });
  }
  std::this_thread::sleep_for(300ms);
  const auto loaded = timed();
  stop = true;
  for (auto& loop : loops) loop.join();
  // A wide margin for a busy machine: the fault took hundreds of times longer.
  EXPECT_LT(loaded, std::max<std::chrono::steady_clock::duration>(20 * alone, 500ms))
      << std::chrono::duration_cast<std::chrono::microseconds>(loaded).count() << " us loaded, "
      << std::chrono::duration_cast<std::chrono::microseconds>(alone).count() << " us alone";
}

// Signed lists whose clients reset their connection right after asking: the
// work of a client that is gone is dropped before a worker starts it.
TEST_F(KeylessTest, WorkForAClientThatResetIsNotDone) {
  CopyFixtures();
  Start(Launch{.processors = 2});
  for (int i = 0; i < 200; ++i) {
    const int fd = Connect(kPorts[0]);
    ASSERT_GE(fd, 0);
    const std::string request = Get("/font/list?" + SignedQuery("/font/list"));
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
  }
  const auto r = Version(10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  const auto list = List();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  // Every list request printed its first line; only those done their second.
  const std::string out = StdoutOnceItHolds(*service_, std::string("main start\n").size() + 201 * 17);
  std::size_t done = 0;
  for (std::size_t at = out.find("listFontInfo set header"); at != std::string::npos;
       at = out.find("listFontInfo set header", at + 1)) {
    ++done;
  }
  EXPECT_LT(done, 100u) << "lists done for clients that were gone";
}

// An HTTP/1.0 list, whose end is the end of the connection, to a client
// that sends its next request a moment later: the close lingers, so the
// client gets the whole list rather than a reset that drops what it had not
// read yet. The client's receive buffer is small, so much of the list still
// waits on the service's side as the second request comes.
TEST_F(KeylessTest, ACloseNeverCutsTheAnswerShort) {
  CopyFixtures(FONTLOOP_MANY_FIXTURES_DIR);
  Start();
  const auto whole = List();
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  ASSERT_GT(whole->body.size(), 4096u) << "a list that ends with the connection, and fills the client's buffer";
  Clients clients;
  clients.Open(1, /*small_receive_buffer=*/true);
  ASSERT_EQ(clients.fds().size(), 1u);
  const int fd = clients.fds()[0];
  const timeval timeout{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const std::string request =
      "GET /font/list?" + SignedQuery("/font/list") + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(300ms);
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<std::size_t>(n));
  const int error = n < 0 ? errno : 0;
  EXPECT_EQ(error, 0) << std::strerror(error) << " after " << got.size() << " bytes";
  const auto r = ParseResponse(got);
  ASSERT_TRUE(r) << got.size() << " bytes";
  EXPECT_TRUE(r->body == whole->body) << got.size() << " bytes arrived, the list is " << whole->body.size();
}

// A pairings file of 256 MB is refused by its size before a byte of it is
// read: the service starts with pairing off, and never held it.
TEST_F(KeylessTest, AHugePairingsFileIsRefusedByItsSizeUnread) {
  {
    std::ofstream big(dir_.path() / "pairings.txt", std::ios::binary);
    const std::string line = "fontloop pairings 1\n" + std::string(1 << 20, 'x') + "\n";
    for (int i = 0; i < 256; ++i) big << line;
  }
  Start();
  EXPECT_NE(service_->Stderr().find("larger than the pairings of any user"), std::string::npos) << service_->Stderr();
  if (kResidentMemoryIsTheServices) {
    EXPECT_LT(ProcStatus(service_->pid(), "VmHWM"), 64 * 1024) << "KiB at the peak";
  }
}

}  // namespace
}  // namespace fontloop::e2e
