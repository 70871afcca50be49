// The harness's process and socket side on Windows: CreateProcessW with an
// environment block of its own, pipes for the output, and Winsock.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include "harness.h"
#include "base/wide.h"

namespace fontloop::e2e {
namespace fs = std::filesystem;

namespace {

void StartWinsock() {
  // A function's static is initialized once, even with several threads calling, so later calls
  // only check the stored result.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) std::abort();
}

// A pipe whose read end this process keeps (as a C runtime descriptor) and
// whose write end the child inherits.
void MakePipe(int& read_fd, HANDLE& write_end) {
  // TRUE makes both ends inheritable, as CreatePipe takes one setting for the pair; the read end
  // loses it again below, so that the child gets the write end only.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) std::abort();
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  // The descriptor now owns the handle, so _close releases both. Binary mode keeps CR LF pairs as
  // the service wrote them.
  read_fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
}

// The block CreateProcessW takes: NAME=value entries, sorted, each ended by
// a NUL, and one more NUL at the end.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::wstring block;
  // The map's key order supplies the sorting. Entries a=1 and b=2 become "a=1", NUL, "b=2", NUL,
  // and the closing NUL.
  for (const auto& [k, v] : env) {
    block += Widen(k + "=" + v);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("fontloop-e2e-" + std::to_string(random()));
    // CreateDirectoryW fails when the name exists, so success means that the directory is new and
    // belongs to this object. A collision draws another number, up to 100 times.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  std::abort();
}

namespace {

// Removes a tree through Win32 in the extended-length form. A test may nest
// deeper than MAX_PATH, and past it the standard library's directory
// iteration lists the wrong entries here, so remove_all leaves the tree.
void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse into the same directory or climb out of the
      // tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + L"\\" + name;
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveDirectoryW(path.c_str());  // a link: only the link goes
      } else {
        RemoveTree(path);
      }
    } while (FindNextFileW(find, &found));
    // The search handle is closed before the directory it lists is removed.
    FindClose(find);
  }
  // RemoveDirectoryW takes only an empty directory, hence the contents first. Failures are
  // ignored, so a file still in use leaves its parents in place.
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

// The prefix lifts the MAX_PATH limit but also turns off path normalization, so the path must be
// absolute and use backslashes, as in \\?\C:\Temp\x.
TempDir::~TempDir() { RemoveTree(L"\\\\?\\" + path_.wstring()); }

ServiceProcess::ServiceProcess(const fs::path& cwd, const std::map<std::string, std::string>& env,
                               const Launch& launch) {
  // Closed descriptors and descriptor limits are POSIX matters.
  if (launch.close_stdin || launch.close_stdout || launch.open_files_soft != 0 || !launch.args.empty() ||
      launch.as_nobody || launch.processes != 0) std::abort();
  HANDLE out_write = nullptr, err_write = nullptr;
  // Each pipe gives this process a descriptor to read and a write handle that serves as the
  // child's standard output or error.
  MakePipe(out_fd_, out_write);
  MakePipe(err_fd_, err_write);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // Quoted because the path may contain spaces, and kept in a variable because CreateProcessW may
  // write into the command line's buffer.
  std::wstring command = L"\"" + Widen(FONTLOOP_BINARY) + L"\"";
  std::wstring block = EnvironmentBlock(env);
  PROCESS_INFORMATION info{};
  // TRUE lets the child inherit the write ends. The flag tells Windows that the environment block
  // holds wide characters; without it the block would be read as ANSI text.
  const BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                 block.data(), cwd.c_str(), &startup, &info);
  // The child has its own copies. While these stayed open, the pipe would not break when the
  // service ends.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!ok) std::abort();
  CloseHandle(info.hThread);
  // The process handle is kept open: waiting, ending the process and reading its exit code all go
  // through it, and while it is open Windows does not reuse the process id.
  process_ = info.hProcess;
  pid_ = static_cast<pid_t>(info.dwProcessId);
}

ServiceProcess::~ServiceProcess() {
  if (process_ != nullptr) {
    // Kill leaves a process alone whose status is already known; otherwise it ends it and waits,
    // so the handle is closed last.
    Kill();
    CloseHandle(process_);
  }
  if (out_fd_ >= 0) _close(out_fd_);
  if (err_fd_ >= 0) _close(err_fd_);
}

void ServiceProcess::Drain() {
  char buf[4096];
  for (auto [fd, text] : {std::pair{out_fd_, &out_}, std::pair{err_fd_, &err_}}) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    for (;;) {
      DWORD available = 0;
      // A read on this pipe would block while it is empty, so the waiting bytes are counted first.
      // Once the writer is gone and the data is read, the peek fails and the loop ends.
      if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
      // Asks for no more than is there: with 10000 bytes waiting, the reads take 4096, 4096 and
      // 1808.
      const int n = _read(fd, buf, static_cast<unsigned>(std::min<DWORD>(available, sizeof buf)));
      if (n <= 0) break;
      text->append(buf, static_cast<std::size_t>(n));
    }
  }
}

std::optional<int> ServiceProcess::Wait(std::chrono::milliseconds timeout) {
  if (!status_) {
    // On a timeout status_ stays empty, so the caller can wait again.
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    // The code is stored as it is, with no separate case for a crash: an access violation,
    // 0xC0000005, reads as -1073741819.
    status_ = static_cast<int>(code);
  }
  // Comes after the end of the process, so that its last output is collected too.
  Drain();
  return status_;
}

bool ServiceProcess::Kill(std::chrono::milliseconds timeout) {
  // A process ended here gets exit code 1, which a later Wait returns like an ordinary status.
  if (!status_ && process_ != nullptr) TerminateProcess(process_, 1);
  Wait(timeout);
  return status_.has_value();
}

bool ServiceProcess::Alive() {
  if (status_) return false;
  // A zero timeout only asks for the state. The exit code is read after the handle is signalled,
  // since before that it would be the still-active value.
  if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    status_ = static_cast<int>(code);
    return false;
  }
  return true;
}

std::map<std::string, std::string> ServiceEnv(const fs::path& windir, const fs::path& localappdata) {
  std::map<std::string, std::string> env = {{"FONTLOOP_SIGN_KEY", kKeyHex},
                                            {"windir", Narrow(windir.wstring())},
                                            {"localappdata", Narrow(localappdata.wstring())}};
  // Winsock needs SystemRoot to start.
  if (const char* root = std::getenv("SystemRoot")) env["SystemRoot"] = root;
  return env;
}

namespace {

SOCKET Connect(int port, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  // Winsock takes this timeout as a DWORD in milliseconds, not as a timeval, so 20 seconds become
  // 20000. It applies to the reads, as the connection is already made.
  const DWORD timeout_ms = static_cast<DWORD>(timeout.count() * 1000);
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
  return s;
}

}  // namespace

bool Accepts(int port) {
  const SOCKET s = Connect(port);
  if (s == INVALID_SOCKET) return false;
  ::closesocket(s);
  return true;
}

std::string Exchange(int port, const std::string& raw, std::chrono::seconds timeout, Ending* ending) {
  const SOCKET s = Connect(port, timeout);
  // No connection gives an empty reply, and neither `ending` nor a test failure is recorded.
  if (s == INVALID_SOCKET) return {};
  ::send(s, raw.data(), static_cast<int>(raw.size()), 0);
  std::string reply;
  char buf[65536];
  Ending how = Ending::kClosed;
  for (;;) {
    const int n = ::recv(s, buf, sizeof buf, 0);
    // Only a timed-out read counts as kept open; a reset or another error ends the loop with
    // kClosed, like an orderly close.
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAETIMEDOUT) how = Ending::kTimedOut;
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::closesocket(s);
  ExpectClosed(how, ending, timeout, raw);
  return reply;
}

PortBlocker::PortBlocker(int port) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Exclusive, as a careful program holds its port on Windows.
  const BOOL one = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
    ::closesocket(s);
    // fd_ keeps its -1, so ok() tells the test that the port could not be held.
    return;
  }
  // The field is an int shared with the POSIX side; the destructor casts it back to a SOCKET to
  // close it.
  fd_ = static_cast<int>(s);
}

PortBlocker::~PortBlocker() {
  if (fd_ >= 0) ::closesocket(static_cast<SOCKET>(fd_));
}

}  // namespace fontloop::e2e
