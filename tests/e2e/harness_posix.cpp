/*
 * Runs the service as a forked child whose output comes back through pipes, and talks to it over
 * loopback sockets. The constructor prepares everything that allocates for the environment, forks,
 * applies the Launch settings in the child and executes the binary. Wait and Alive may both reap
 * the child; whichever does stores the result in status_, which the other methods check before
 * they use the pid again. Drain moves pipe contents into out_ and err_ without blocking. Connect
 * underlies both Accepts and Exchange, while ProcStatus and OpenDescriptors look at a running
 * process through /proc.
 */
#include "harness.h"
#include "harness_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "base/hmac.h"

namespace fontloop::e2e {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "fontloop-e2e-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports failures there instead of throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ServiceProcess::ServiceProcess(const fs::path& cwd, const std::map<std::string, std::string>& env,
                               const Launch& launch) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of the executed service and of others started beside
  // it. The copies dup2 makes on 1 and 2 do not carry the flag and survive.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::string binary = FONTLOOP_BINARY;
  if (launch.as_nobody) {
    // The build may lie where nobody cannot reach (a checkout under /root):
    // nobody runs a copy of the binary and of the engine library it loads,
    // from a folder anyone may enter.
    std::string tmpl = (fs::temp_directory_path() / "fontloop-nobody-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    copy_dir_ = tmpl;
    // mkdtemp creates the folder for its owner alone; reading and entering are opened to others
    // here.
    fs::permissions(copy_dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    const fs::path built(binary);
    fs::copy_file(built, copy_dir_ / built.filename());
    const fs::path engine = built.parent_path() / "engine" / "libfontengine.so";
    // canonical follows a symbolic link to the real library, while the copy keeps the name
    // libfontengine.so.
    if (fs::exists(engine)) fs::copy_file(fs::canonical(engine), copy_dir_ / engine.filename());
    binary = (copy_dir_ / built.filename()).string();
    env_text.push_back("LD_LIBRARY_PATH=" + copy_dir_.string());
  }
  std::vector<char*> envp;
  // The pointers are taken only once env_text is complete: a later push_back could move the
  // strings and leave them dangling.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  // From here the child must not return into the test. A setting that cannot be applied ends it
  // with 126, a failed chdir or exec with 127, and _exit skips the test's exit handlers and
  // buffered output.
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (launch.close_stdin) ::close(0);
    // Comes after dup2, which would otherwise open descriptor 1 again.
    if (launch.close_stdout) ::close(1);
    if (launch.open_files_soft != 0) {
      // Both limits are set together, so a caller that gives the soft one must give a hard one at
      // least as high; setrlimit refuses a soft limit above the hard one.
      const rlimit limit{static_cast<rlim_t>(launch.open_files_soft), static_cast<rlim_t>(launch.open_files_hard)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    if (launch.processors != 0) {
      cpu_set_t all;
      if (::sched_getaffinity(0, sizeof all, &all) != 0) ::_exit(126);
      cpu_set_t some;
      CPU_ZERO(&some);
      // Picks from the processors the test itself may use: with 2, 3 and 6 allowed and two wanted,
      // it keeps 2 and 3. If fewer are allowed than wanted, all of them stay.
      for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < launch.processors; ++cpu) {
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++kept;
      }
      if (::sched_setaffinity(0, sizeof some, &some) != 0) ::_exit(126);
    }
    if (launch.processes != 0) {
      // Linux counts this limit per real user and does not hold root to it, so it takes effect
      // together with as_nobody.
      const rlimit limit{static_cast<rlim_t>(launch.processes), static_cast<rlim_t>(launch.processes)};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(126);
    }
    if (launch.as_nobody) {
      constexpr uid_t kNobody = 65534;
      // The group goes first, since after setuid the process no longer has the right to change it.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
    }
    // Happens as the final user, so with as_nobody that user must be able to enter `cwd`.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now, so reads can reach end of file once the service is
  // gone. The read ends become non-blocking for Drain's sake.
  out_fd_ = out[0];
  err_fd_ = err[0];
  ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ServiceProcess::~ServiceProcess() {
  // Once reaped, the pid may belong to another process, so a child whose status is known is
  // neither signalled nor waited for.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
  if (!copy_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(copy_dir_, ec);
  }
}

void ServiceProcess::Drain() {
  char buf[4096];
  for (auto [fd, text] : {std::pair{out_fd_, &out_}, std::pair{err_fd_, &err_}}) {
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      // Covers both end of file and an empty pipe, where the non-blocking read gives -1.
      if (n <= 0) break;
      text->append(buf, static_cast<std::size_t>(n));
    }
  }
}

std::optional<int> ServiceProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // An end by signal is stored as -1, outside the exit codes 0 to 255, and line by line below
      // turns into nullopt.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Drained after the end, so that the service's last output is included.
  Drain();
  if (*status_ < 0) return std::nullopt;
  return status_;
}

bool ServiceProcess::Kill(std::chrono::milliseconds timeout) {
  if (!status_ && pid_ > 0) ::kill(pid_, SIGKILL);
  Wait(timeout);
  // Wait gives nullopt for a process ended by SIGKILL, so success is read from status_ instead.
  return status_.has_value();
}

bool ServiceProcess::Alive() {
  if (status_) return false;
  int status = 0;
  // This check reaps a process that has ended, so its status must be kept here for a later Wait.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

std::map<std::string, std::string> ServiceEnv(const fs::path& windir, const fs::path& localappdata) {
  std::map<std::string, std::string> env = {{"FONTLOOP_SIGN_KEY", kKeyHex},
                                            {"windir", windir.string()},
                                            {"localappdata", localappdata.string()},
                                            {"PATH", "/usr/bin:/bin"}};
  // A sanitizer build's settings reach the service too, so that what it
  // finds there stops the service as it would stop the test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

std::map<std::string, std::string> DesktopServiceEnv(const fs::path& home,
                                                     const std::optional<fs::path>& xdg_data_home) {
  // Starts from the usual environment for the key, PATH and sanitizer settings, then erases the
  // two variables, so the service finds them unset rather than empty.
  std::map<std::string, std::string> env = ServiceEnv({}, {});
  env.erase("windir");
  env.erase("localappdata");
  env["HOME"] = home.string();
  if (xdg_data_home) env["XDG_DATA_HOME"] = xdg_data_home->string();
  return env;
}

int Connect(int port, std::chrono::seconds timeout) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Three of the service's ports lie in Linux's range of local ports for
  // outgoing connections. A test client that closes first leaves its port in
  // TIME_WAIT for a minute; marked reusable, that port does not keep a later
  // test's listener (the service's or a PortBlocker's) from binding it.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // Set after connecting, so it bounds the reads and not the connection attempt.
  timeval tv{static_cast<time_t>(timeout.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

bool Accepts(int port) {
  // The probe is a real connection: the service sees it open and close without a request.
  const int fd = Connect(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string Exchange(int port, const std::string& raw, std::chrono::seconds timeout, Ending* ending) {
  const int fd = Connect(port, timeout);
  // Without a connection the reply is empty, and `ending` is left as the caller set it.
  if (fd < 0) return {};
  ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[65536];
  Ending how = Ending::kClosed;
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // A receive timeout shows up as EAGAIN. Other errors, such as a reset, leave the ending at
    // kClosed.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) how = Ending::kTimedOut;
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  ExpectClosed(how, ending, timeout, raw);
  return reply;
}

long ProcStatus(pid_t pid, const std::string& field) {
  std::istringstream in(ReadFile(fs::path("/proc") / std::to_string(pid) / "status"));
  for (std::string line; std::getline(in, line);) {
    // The colon keeps a field from matching a longer name. For "VmRSS:  1234 kB", stol skips the
    // blanks and stops at the unit, giving 1234.
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

long OpenDescriptors(pid_t pid) {
  long count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++count;
  }
  return count;
}

bool ClosedByService(int fd, std::string* got) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (got) got->append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // Zero bytes is an orderly close and an error such as a reset also counts as closed; EAGAIN
    // means the connection is open with nothing to read.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

PortBlocker::PortBlocker(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
    // Reported before the close, which could change errno.
    std::fprintf(stderr, "cannot hold port %d: %s\n", port, std::strerror(errno));
    ::close(fd_);
    fd_ = -1;
  }
}

PortBlocker::~PortBlocker() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace fontloop::e2e
