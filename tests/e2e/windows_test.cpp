// The real fontloop.exe on Windows: the lock through the sharing rules, the
// bare output lines, and the list and file endpoints on real fonts, a name
// outside ASCII included.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "harness.h"
#include "base/wide.h"

namespace fontloop::e2e {
namespace {
namespace fs = std::filesystem;

// The record's "Path" member for `path`: JSON escapes each backslash.
std::string PathMember(const fs::path& path) {
  std::string escaped = Narrow(path.wstring());
  for (std::size_t at = escaped.find('\\'); at != std::string::npos; at = escaped.find('\\', at + 2)) {
    escaped.insert(at, 1, '\\');
  }
  return "\"Path\":\"" + escaped + "\"";
}

const std::string kNonAscii = "Schrift-\xc3\xa4\xe5\xad\x97.ttf";        // Schrift-ä字.ttf
const std::string kNonAsciiUpper = "SCHRIFT-\xc3\x84\xe5\xad\x97.TTF";   // SCHRIFT-Ä字.TTF

class WindowsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(system_fonts_);
    fs::copy_file(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSerif.ttc", system_fonts_ / "DejaVuSerif.ttc");
    fs::copy_file(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSerif.ttc", system_fonts_ / Widen(kNonAscii));
  }

  std::unique_ptr<ServiceProcess> Start() {
    return std::make_unique<ServiceProcess>(dir_.path(), ServiceEnv(dir_.path() / "win", dir_.path() / "local"));
  }

  // Starts the service once the first port is free, and waits until it
  // serves there. Were an earlier instance's socket still open (wine ends a
  // killed process's Unix side after its handle signals), the new instance
  // would serve the next port while the test talked to the old socket. The
  // lock file is read only after the start: an open reader does not share
  // deletion, so a start that removes a left-over lock meanwhile would fail.
  std::unique_ptr<ServiceProcess> StartServing() {
    EXPECT_TRUE(WaitForPortClosed(kPorts[0], std::chrono::seconds(20)));
    auto p = Start();
    EXPECT_TRUE(WaitForPort(kPorts[0], std::chrono::seconds(20))) << p->Stdout() << p->Stderr();
    return p;
  }

  TempDir dir_;
  fs::path system_fonts_ = dir_.path() / "win" / "Fonts";
};

TEST_F(WindowsServiceTest, TheLockRefusesASecondInstanceAndLinesEndInLineFeeds) {
  auto first = StartServing();
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(first->pid()));
  auto second = Start();
  EXPECT_EQ(second->Wait(std::chrono::seconds(20)), 0);
  EXPECT_EQ(second->Stdout(), "main start\nAn instance already exists\n");
  EXPECT_TRUE(first->Alive());
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(first->pid()));
}

TEST_F(WindowsServiceTest, ALockLeftByAKilledInstanceIsReplaced) {
  auto killed = StartServing();
  ASSERT_TRUE(killed->Kill());  // its handle on the lock goes with it
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(killed->pid()));
  auto next = StartServing();
  EXPECT_EQ(ReadFile(dir_.path() / "plop.lock"), std::to_string(next->pid()));
}

TEST_F(WindowsServiceTest, ListsEveryFaceWithWindowsPaths) {
  auto service = StartServing();
  const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/list?" + SignedQuery("/font/list"))));
  // Its output tells a request that never arrived from one that hung.
  ASSERT_TRUE(r) << service->Stdout() << service->Stderr();
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_NE(r->body.find("\"FileName\":\"" + kNonAscii + "\""), std::string::npos) << r->body;
  EXPECT_NE(r->body.find(PathMember(system_fonts_ / Widen(kNonAscii))), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\"PostScript\":\"DejaVuSerif-Bold\""), std::string::npos) << r->body;
  const std::string printed = "main start\nrcv listFontInfo\nlistFontInfo set header\n";
  EXPECT_EQ(StdoutOnceItHolds(*service, printed.size()), printed);
}

TEST_F(WindowsServiceTest, ServesFilesFoundByAnyCaseOfTheirName) {
  auto service = StartServing();
  const std::string want = ReadFile(system_fonts_ / "DejaVuSerif.ttc");
  for (const std::string& name : {std::string("dejavuserif.TTC"), kNonAsciiUpper}) {
    const auto r = ParseResponse(
        Exchange(kPorts[0], Get("/font/file?fn=" + PercentEncode(name) + "&" + SignedQuery("/font/file"))));
    ASSERT_TRUE(r) << name << "\n" << service->Stdout() << service->Stderr();
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(*r->Header("Content-Disposition"), "attachment; filename=" + name);
    EXPECT_EQ(*r->Header("Content-Type"), "font/collection");
    EXPECT_EQ(*r->Header("Content-Length"), std::to_string(want.size()));
    EXPECT_TRUE(r->body == want) << name;
  }
  const auto missing =
      ParseResponse(Exchange(kPorts[0], Get("/font/file?fn=zzz.ttf&" + SignedQuery("/font/file"))));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 500);
  EXPECT_EQ(missing->body, "cannot find font 'zzz.ttf' in user or system directories\n");
}

// The extended-length form of an absolute path, which Windows takes past
// MAX_PATH whatever its settings: how this test makes its deep tree.
fs::path ExtendedLength(const fs::path& absolute) { return fs::path(L"\\\\?\\" + absolute.wstring()); }

// A font directory nested deeper than MAX_PATH (260 characters) is listed,
// and its font is found by name and by its full path, and served.
TEST_F(WindowsServiceTest, FontsPastMaxPathAreListedFoundAndServed) {
  fs::path deep = system_fonts_;
  for (int level = 0; deep.native().size() <= 300; ++level) deep /= std::wstring(50, static_cast<wchar_t>(L'a' + level));
  const fs::path font = deep / L"Deep.ttf";
  fs::create_directories(ExtendedLength(deep));
  fs::copy_file(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSerif.ttc", ExtendedLength(font));
  auto service = StartServing();

  const auto list = ParseResponse(Exchange(kPorts[0], Get("/font/list?" + SignedQuery("/font/list"))));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->status, 200) << list->body;
  EXPECT_NE(list->body.find(PathMember(font)), std::string::npos) << list->body;

  const std::string want = ReadFile(system_fonts_ / "DejaVuSerif.ttc");
  for (const std::string& name : {std::string("deep.ttf"), Narrow(font.wstring())}) {
    const auto r = ParseResponse(
        Exchange(kPorts[0], Get("/font/file?fn=" + PercentEncode(name) + "&" + SignedQuery("/font/file"))));
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 200) << name << ": " << r->body;
    EXPECT_TRUE(r->body == want) << name;
  }
}

// A field too long for the HTTP parser to hold once ended the process.
TEST_F(WindowsServiceTest, AnOverlongFieldGets431AndTheServiceLivesOn) {
  auto service = StartServing();
  const auto refused =
      ParseResponse(Exchange(kPorts[0], "GET / HTTP/1.1\r\nX: " + std::string(65534, 'a') + "\r\n\r\n"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 431);
  const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/version?" + SignedQuery("/font/version"))));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(service->Alive());
}

}  // namespace
}  // namespace fontloop::e2e
