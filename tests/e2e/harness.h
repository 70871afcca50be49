// Runs the real service binary in a temporary working directory and talks
// to it over real TCP.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fontloop::e2e {

inline constexpr int kPorts[] = {31248, 32496, 34992, 39984, 49968};
inline constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f";

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// How the service is started besides its directory and environment: a
// hostile or thrifty parent's settings. POSIX only (the Windows harness
// refuses them).
struct Launch {
  bool close_stdin = false;   // descriptor 0 closed at the start
  bool close_stdout = false;  // descriptor 1 closed at the start
  long open_files_soft = 0;   // RLIMIT_NOFILE, when not 0
  long open_files_hard = 0;
  int processors = 0;         // when not 0, the first this many of the test's processors, where it may run
  bool as_nobody = false;     // the user nobody's (the test runs as root)
  long processes = 0;         // RLIMIT_NPROC, when not 0: threads past it cannot be made
  std::vector<std::string> args{};  // its command line after the program's name
};

// One run of the service. Killed and reaped when destroyed.
class ServiceProcess {
 public:
  // Starts the binary with `cwd` as working directory and `env` as its whole
  // environment; standard output (unless closed) and standard error are
  // captured.
  ServiceProcess(const std::filesystem::path& cwd, const std::map<std::string, std::string>& env,
                 const Launch& launch = {});
  ~ServiceProcess();

  pid_t pid() const { return pid_; }
  // Waits for the process to end; gives its exit status, or nullopt on a
  // timeout or an abnormal end.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Ends the process at once and waits until it has; false if it has not
  // ended within the timeout.
  bool Kill(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool Alive();
  // Everything written so far (after Wait: everything).
  std::string Stdout();
  std::string Stderr();

 private:
  void Drain();
  pid_t pid_ = -1;
  void* process_ = nullptr;  // the process handle, where the platform has one
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_, err_;
  std::optional<int> status_;
  std::filesystem::path copy_dir_;  // the copy another user runs, where there is one
};

// The whole content of a file (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

// The usual environment: the key and the two font directory variables.
std::map<std::string, std::string> ServiceEnv(const std::filesystem::path& windir,
                                              const std::filesystem::path& localappdata);

// Waits until the lock file in `dir` holds `pid`: that instance got past the
// lock and goes on to listen.
bool WaitForLock(const std::filesystem::path& dir, long pid,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until the service has written its start-up report on standard error.
// It writes the report in one piece just after its port opens, so a test
// that has seen the port may still find standard error empty.
bool WaitForStartupReport(ServiceProcess& service, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Standard output once it holds `bytes` bytes (or the time ran out): the
// service's progress lines go out from a writer thread of their own, a
// moment after the request that printed them.
std::string StdoutOnceItHolds(ServiceProcess& service, std::size_t bytes,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Whether something accepts a connection on 127.0.0.1:port now.
bool Accepts(int port);

// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until nothing accepts connections on 127.0.0.1:port any more.
bool WaitForPortClosed(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// How the service ended a connection that Exchange read.
enum class Ending {
  kClosed,    // the service closed it (or reset it) after its answers
  kTimedOut,  // the service kept it open: a read waited longer than allowed
};

// Sends raw bytes and reads until the service closes the connection, or a
// read waits longer than `timeout`. Every request sent this way asks for the
// close (Connection: close, HTTP/1.0, or a request the service refuses), so
// a read that times out fails the test, unless `ending` is given to learn
// how the connection ended.
std::string Exchange(int port, const std::string& raw, std::chrono::seconds timeout = std::chrono::seconds(20),
                     Ending* ending = nullptr);

// Records a read that timed out where the service was to close.
void ExpectClosed(Ending ending, Ending* report, std::chrono::seconds timeout, const std::string& raw);

struct HttpResponse {
  std::string version;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // de-chunked when chunked
  bool chunked = false;
  const std::string* Header(const std::string& name) const;
};
// Parses one response from the start of raw; `consumed` gets its length.
// With `head_only`, no body is read (a response to HEAD).
std::optional<HttpResponse> ParseResponse(const std::string& raw, std::size_t* consumed = nullptr,
                                          bool head_only = false);

// A query with t (now), a random r and the signature of path under the test key.
std::string SignedQuery(const std::string& path, std::int64_t t_offset = 0);

// `text` with every byte outside the unreserved set percent-encoded, for a
// query's value.
std::string PercentEncode(const std::string& text);

// "GET <target> HTTP/1.1" with Host and Connection: close.
std::string Get(const std::string& target, const std::string& method = "GET");

// A listening socket on 127.0.0.1:port, closed when destroyed.
class PortBlocker {
 public:
  explicit PortBlocker(int port);
  ~PortBlocker();
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace fontloop::e2e
