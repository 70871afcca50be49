// What a holder of the key can make the real fontloop.exe reach on Windows:
// no named pipe, no share, whatever form a requested name takes; a font it
// sends can be deleted meanwhile; the fonts registered by path outside the
// font folders are listed and served; and a Windows program of the same
// user pairs a site.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "harness.h"
#include "base/hmac.h"
#include "base/wide.h"

namespace fontloop::e2e {
namespace {
namespace fs = std::filesystem;

std::optional<HttpResponse> FontFile(const std::string& name) {
  return ParseResponse(Exchange(kPorts[0], Get("/font/file?fn=" + PercentEncode(name) + "&" + SignedQuery("/font/file"))));
}

std::optional<HttpResponse> FontList() {
  return ParseResponse(Exchange(kPorts[0], Get("/font/list?" + SignedQuery("/font/list"))));
}

std::string PathMember(const fs::path& path) {
  std::string escaped = Narrow(path.wstring());
  for (std::size_t at = escaped.find('\\'); at != std::string::npos; at = escaped.find('\\', at + 2)) {
    escaped.insert(at, 1, '\\');
  }
  return "\"Path\":\"" + escaped + "\"";
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class WindowsReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(system_fonts_);
    fs::copy_file(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSerif.ttc", system_fonts_ / "fontloop-x.ttf");
  }
  void StartServing(const fs::path& windir) {
    ASSERT_TRUE(WaitForPortClosed(kPorts[0], std::chrono::seconds(20)));
    service_ = std::make_unique<ServiceProcess>(dir_.path(), ServiceEnv(windir, dir_.path() / "local"));
    ASSERT_TRUE(WaitForPort(kPorts[0], std::chrono::seconds(20))) << service_->Stderr();
  }
  void StartServing() { StartServing(dir_.path() / "win"); }

  TempDir dir_;
  fs::path system_fonts_ = dir_.path() / "win" / "Fonts";
  std::unique_ptr<ServiceProcess> service_;
};

// A named pipe server that records whether a client connected.
class PipeServer {
 public:
  explicit PipeServer(const std::wstring& name) {
    pipe_ = CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    overlapped_.hEvent = event_;
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    if (!ConnectNamedPipe(pipe_, &overlapped_)) {
      const DWORD error = GetLastError();
      connected_ = error == ERROR_PIPE_CONNECTED;
      listening_ = error == ERROR_IO_PENDING || connected_;
    }
  }
  ~PipeServer() {
    if (pipe_ != INVALID_HANDLE_VALUE) {
      CancelIo(pipe_);
      CloseHandle(pipe_);
    }
    CloseHandle(event_);
  }
  bool listening() const { return listening_; }
  bool Connected() {
    if (!connected_ && WaitForSingleObject(event_, 0) == WAIT_OBJECT_0) connected_ = true;
    return connected_;
  }

 private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  OVERLAPPED overlapped_{};
  bool listening_ = false;
  bool connected_ = false;
};

// A share stand-in: wine takes \\HOST\SHARE\... from the folder
// dosdevices\unc\HOST\SHARE of its prefix (it has no network redirector).
// Any look-up of a name not in the folder reads the folder, which moves its
// access time from a day long past: that records whether anything looked.
class ShareStandIn {
 public:
  ShareStandIn() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr) return;
    folder_ = fs::path(L"Z:" + Widen(prefix)) / "dosdevices" / "unc" / "fontloop-test-host" / "share";
    std::error_code ignored;
    fs::create_directories(folder_, ignored);
    // A look-up that reads the folder must be seen at all on this disk.
    MakeOld();
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(L"\\\\fontloop-test-host\\share\\*", &data);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    works_ = Looked();
    MakeOld();
  }
  ~ShareStandIn() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_.parent_path(), ignored);
  }
  bool works() const { return works_; }
  bool Looked() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(folder_.c_str(), GetFileExInfoStandard, &data)) return true;
    return data.ftLastAccessTime.dwHighDateTime != old_.dwHighDateTime ||
           data.ftLastAccessTime.dwLowDateTime != old_.dwLowDateTime;
  }

 private:
  void MakeOld() {
    SYSTEMTIME day{2001, 1, 0, 1, 0, 0, 0, 0};
    SystemTimeToFileTime(&day, &old_);
    const HANDLE folder = CreateFileW(folder_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return;
    SetFileTime(folder, nullptr, &old_, nullptr);
    CloseHandle(folder);
  }
  fs::path folder_;
  FILETIME old_{};
  bool works_ = false;
};

// Each form reaches nothing: the service answers what the base name alone
// gives (the font folder's fontloop-x.ttf), and neither the pipe nor the
// share saw a thing.
TEST_F(WindowsReachTest, NoFormOfANameReachesAPipeOrAShare) {
  const std::wstring pipe_name = L"fontloop-x.ttf";
  PipeServer pipe(pipe_name);
  ASSERT_TRUE(pipe.listening()) << GetLastError();
  {
    // The recorder itself: an open of the pipe's name is seen.
    PipeServer control(L"fontloop-control.ttf");
    const HANDLE client = CreateFileW(L"\\\\.\\pipe\\fontloop-control.ttf", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    CloseHandle(client);
    ASSERT_TRUE(control.Connected());
  }
  ShareStandIn share;
  StartServing();
  const std::string want = ReadFile(system_fonts_ / "fontloop-x.ttf");
  const std::string fonts = Narrow(system_fonts_.wstring());
  const struct {
    std::string name;
    bool pipe;  // else the share
  } forms[] = {
      {"\\\\.\\pipe\\fontloop-x.ttf", true},
      {"//./pipe/fontloop-x.ttf", true},
      {"\\\\?\\pipe\\fontloop-x.ttf", true},
      {"\\??\\pipe\\fontloop-x.ttf", true},
      {"\\\\.\\GLOBALROOT\\Device\\NamedPipe\\fontloop-x.ttf", true},
      {"\\\\fontloop-test-host\\share\\fontloop-x.ttf", false},
      {"//fontloop-test-host/share/fontloop-x.ttf", false},
      {"\\\\?\\UNC\\fontloop-test-host\\share\\fontloop-x.ttf", false},
      {"\\\\fontloop-test-host\\share\\..\\share\\fontloop-x.ttf", false},
  };
  for (const auto& form : forms) {
    const auto r = FontFile(form.name);
    ASSERT_TRUE(r) << form.name;
    EXPECT_EQ(r->status, 200) << form.name << ": " << r->body;
    EXPECT_TRUE(r->body == want) << form.name;
    if (form.pipe) {
      EXPECT_FALSE(pipe.Connected()) << form.name << " connected to the pipe";
    } else if (share.works()) {
      EXPECT_FALSE(share.Looked()) << form.name << " was looked up on the share";
    }
  }
  // The other forms of the same folder's file, refused by their form: only
  // the base name counts, so each still finds the folder's file.
  for (const std::string& name : {std::string("C:fontloop-x.ttf"), fonts + "\\fontloop-x.ttf:stream",
                                  fonts + "\\NUL\\..\\fontloop-x.ttf"}) {
    const auto r = FontFile(name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 200) << name << ": " << r->body;
  }
  if (!share.works()) GTEST_SKIP() << "this disk keeps no access times: the share's part is unchecked";
}

// A font folder that is a share (windir set so) is never read: no face, and
// the start-up report says why.
TEST_F(WindowsReachTest, AFontFolderOnAShareIsNeverRead) {
  ShareStandIn share;
  if (!share.works()) GTEST_SKIP() << "this disk keeps no access times";
  StartServing("\\\\fontloop-test-host\\share");
  ASSERT_TRUE(WaitForStartupReport(*service_));
  EXPECT_NE(service_->Stderr().find("not a plain local path"), std::string::npos) << service_->Stderr();
  const auto list = FontList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_FALSE(share.Looked());
}

// A page takes the head of a large font and stops reading; the user deletes
// the font meanwhile, which Windows allows, and the service lives on.
TEST_F(WindowsReachTest, AFontCanBeDeletedDuringAStalledDownload) {
  const fs::path big = system_fonts_ / "big.ttf";
  WriteBytes(big, std::string(std::size_t{32} << 20, 'b'));
  StartServing();
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  int small = 4096;
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(kPorts[0]));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string request = Get("/font/file?fn=big.ttf&" + SignedQuery("/font/file"));
  ASSERT_EQ(::send(s, request.data(), static_cast<int>(request.size()), 0), static_cast<int>(request.size()));
  char head[1024];
  ASSERT_GT(::recv(s, head, sizeof head, 0), 0);
  EXPECT_TRUE(std::string_view(head, 12).starts_with("HTTP/1.1 200"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the service's send now waits

  EXPECT_TRUE(DeleteFileW(big.c_str())) << "error " << GetLastError();
  ::closesocket(s);
  const auto after = FontFile("big.ttf");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 500) << after->body;
  EXPECT_TRUE(service_->Alive());
}

// A value of the user's Fonts key, removed at the end.
class RegisteredFont {
 public:
  RegisteredFont(const std::wstring& name, const std::wstring& path) : name_(name) {
    HKEY key = nullptr;
    ok_ = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
              ERROR_SUCCESS &&
          RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                         static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    if (key != nullptr) RegCloseKey(key);
  }
  ~RegisteredFont() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, name_.c_str()); }
  bool ok() const { return ok_; }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  std::wstring name_;
  bool ok_ = false;
};

// "Install as shortcut": the font stays where it was and only its path is
// registered. Its faces are listed with the folders' and it is served by its name
// and its path; a registered file that is no font, or a share, is not.
TEST_F(WindowsReachTest, AFontRegisteredByItsPathOutsideTheFoldersIsListedAndServed) {
  const fs::path elsewhere = dir_.path() / "Downloads";
  fs::create_directories(elsewhere);
  const fs::path font = elsewhere / "Shortcut Sans.ttf";
  fs::copy_file(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSans.ttf", font);
  WriteBytes(elsewhere / "notes.ttf", "not a font at all");
  ShareStandIn share;
  RegisteredFont registered(L"Shortcut Sans (TrueType)", font.wstring());
  RegisteredFont text(L"Notes (TrueType)", (elsewhere / "notes.ttf").wstring());
  RegisteredFont shared(L"Shared (TrueType)", L"\\\\fontloop-test-host\\share\\shared.ttf");
  ASSERT_TRUE(registered.ok() && text.ok() && shared.ok());
  StartServing();

  const auto list = FontList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->status, 200) << list->body;
  const std::size_t folder_face = list->body.find(PathMember(system_fonts_ / "fontloop-x.ttf"));
  const std::size_t registered_face = list->body.find(PathMember(font));
  ASSERT_NE(folder_face, std::string::npos) << list->body;
  ASSERT_NE(registered_face, std::string::npos) << list->body;
  EXPECT_EQ(list->body.find("notes.ttf"), std::string::npos);
  EXPECT_EQ(list->body.find("shared.ttf"), std::string::npos);

  const std::string want = ReadFile(font);
  for (const std::string& name : {std::string("SHORTCUT SANS.TTF"), Narrow(font.wstring())}) {
    const auto r = FontFile(name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 200) << name << ": " << r->body;
    EXPECT_TRUE(r->body == want) << name;
  }
  const auto notes = FontFile(Narrow((elsewhere / "notes.ttf").wstring()));
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->status, 500) << notes->body;
  if (share.works()) {
    EXPECT_FALSE(share.Looked());
  }
}

// Pairing under wine: a Windows program of the same wine server (this test)
// is named as the owner of its connection once it has sent its request, so
// the grant succeeds, and the site's key then serves that site; the ping
// tells it the service is its user's.
TEST_F(WindowsReachTest, AWindowsProgramOfTheSameUserPairsASite) {
  StartServing();
  const std::string port = std::to_string(kPorts[0]);
  const auto ping = ParseResponse(Exchange(kPorts[0], Get("/pair/ping")));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->body, "\"fontloop\"");

  const auto page = ParseResponse(Exchange(
      kPorts[0], "GET /pair?origin=https://fonts.example HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                     "\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\nConnection: close\r\n\r\n"));
  ASSERT_TRUE(page && page->status == 200);
  const std::string tag = "data-ticket=\"";
  const std::size_t start = page->body.find(tag) + tag.size();
  const std::string ticket = page->body.substr(start, page->body.find('"', start) - start);
  const std::string body = "{\"origin\":\"https://fonts.example\",\"ticket\":\"" + ticket + "\"}";
  const auto granted = ParseResponse(Exchange(
      kPorts[0], "POST /pair/grant HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port +
                     "\r\nX-Fontloop-Pair: 1\r\nContent-Type: application/json\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
  ASSERT_TRUE(granted);
  ASSERT_EQ(granted->status, 200) << granted->body;
  const std::string key_hex = granted->body.substr(std::string("{\"key\":\"").size(), 32);

  SignKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(std::stoi(key_hex.substr(2 * i, 2), nullptr, 16));
  const auto t = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string query = "t=" + std::to_string(t) + "&r=x&s=" + SignSha256(key, "/font/version" + std::to_string(t) + "x").value();
  const auto version = ParseResponse(Exchange(kPorts[0], "GET /font/version?" + query +
                                                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://fonts.example\r\n"
                                                             "Connection: close\r\n\r\n"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200) << version->body;
}

}  // namespace
}  // namespace fontloop::e2e
