// Time from starting the service to its first accepted connection, the
// median of several runs. Usage: startup_time BINARY RUNS
// The service runs in a fresh temporary directory each time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_time BINARY RUNS\n");
    return 2;
  }
  // Made absolute before the child changes directory, since a relative path given to execl would
  // then be looked up inside the temporary directory.
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  const int runs = std::atoi(argv[2]);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, filled
    // afresh in each run.
    char dir[] = "/tmp/fontloop-startup-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    // Started before the fork, so the figure includes creating the process, changing directory and
    // loading the binary.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // The child leaves through _exit on failure, so it neither runs the parent's exit handlers nor
    // flushes copies of its buffers.
    if (pid == 0) {
      if (::chdir(dir) != 0) ::_exit(127);
      if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    while (!Accepts(31248)) {
      // With WNOHANG this gives 0 while the child lives and its pid once it has ended, so a failed
      // exec is noticed at once rather than after the five-second limit.
      if (::waitpid(pid, nullptr, WNOHANG) == pid) {
        std::fprintf(stderr, "the service ended without listening (is FONTLOOP_SIGN_KEY set?)\n");
        return 1;
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
    }
    // Taken before the kill, which keeps shutdown and clean-up out of the figure.
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
  std::sort(ms.begin(), ms.end());
  // For an even number of runs this is the upper middle value: with 4 runs, index 2, the third
  // smallest.
  std::printf("start to listening: median %.2f ms, min %.2f ms, max %.2f ms over %d runs\n", ms[ms.size() / 2],
              ms.front(), ms.back(), runs);
}
