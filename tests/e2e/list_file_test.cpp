// The font list and font file endpoints over real TCP, with the real engine
// and real fonts in temporary font directories.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/test_json_objects.h"
#include "harness.h"
#include "harness_posix.h"

namespace fontloop::e2e {
namespace {
namespace fs = std::filesystem;

// The objects of the service's JSON array, as written (no nesting in a record).
std::vector<std::string> SplitRecords(const std::string& body) {
  std::vector<std::string> records;
  if (body.size() < 2 || body.front() != '[' || body.back() != ']') return {"not an array: " + body};
  std::size_t pos = 1;
  while (pos < body.size() - 1) {
    const std::size_t end = body.find("\"},{", pos) == std::string::npos ? body.size() - 1
                                                                          : body.find("\"},{", pos) + 2;
    records.push_back(body.substr(pos, end - pos));
    pos = end + 1;
  }
  return records;
}

std::string Member(const std::string& record, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const std::size_t start = record.find(tag) + tag.size();
  const std::size_t end = record.find(",\"", start);
  return record.substr(start, end - start);
}

std::string Record(const std::string& ps, const std::string& file, const std::string& family, int weight,
                   const std::string& style, const fs::path& dir) {
  const std::string stem = file.substr(0, file.size() - 4);
  return "{\"PostScript\":\"" + ps + "\",\"FileName\":\"" + file + "\",\"FontName\":\"" + stem +
         "\",\"FamilyName\":\"" + family + "\",\"Stretch\":5,\"Weight\":" + std::to_string(weight) +
         ",\"Slant\":0,\"Style\":\"" + style + "\",\"Path\":\"" + (dir / file).string() + "\"}";
}

// Where the font folders that a test writes to lie, and how the service
// learns of them.
enum class Layout {
  kVariables,   // $windir/Fonts, then $localappdata/Microsoft/Windows/Fonts
  kDesktop,     // neither variable: ~/.local/share/fonts, then ~/.fonts
  kDesktopXdg,  // the same with XDG_DATA_HOME: $XDG_DATA_HOME/fonts, then ~/.fonts
};

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
  switch (info.param) {
    case Layout::kVariables:
      return "Variables";
    case Layout::kDesktop:
      return "Desktop";
    case Layout::kDesktopXdg:
      return "DesktopXdg";
  }
  return "Unknown";
}

class FontEndpointsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // The folder searched first of the two the test writes to, and the other.
  // On a desktop both are the user's: the system's folders come before them,
  // and the tests only ever read those.
  fs::path system_fonts_;
  fs::path user_fonts_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<ServiceProcess> service_;

  void SetUp() override { Use(Layout::kVariables); }
  void Use(Layout layout) {
    const fs::path home = dir_.path() / "home";
    switch (layout) {
      case Layout::kVariables:
        system_fonts_ = dir_.path() / "win" / "Fonts";
        user_fonts_ = dir_.path() / "local" / "Microsoft" / "Windows" / "Fonts";
        env_ = ServiceEnv(dir_.path() / "win", dir_.path() / "local");
        break;
      case Layout::kDesktop:
        system_fonts_ = home / ".local" / "share" / "fonts";
        user_fonts_ = home / ".fonts";
        env_ = DesktopServiceEnv(home, std::nullopt);
        break;
      case Layout::kDesktopXdg:
        system_fonts_ = dir_.path() / "data" / "fonts";
        user_fonts_ = home / ".fonts";
        env_ = DesktopServiceEnv(home, dir_.path() / "data");
        break;
    }
    fs::create_directories(system_fonts_);
    fs::create_directories(user_fonts_);
  }
  void CopyFixtures() {
    for (const auto& entry : fs::directory_iterator(FONTLOOP_FIXTURES_DIR))
      fs::copy_file(entry.path(), system_fonts_ / entry.path().filename());
  }
  void Start() {
    service_ = std::make_unique<ServiceProcess>(dir_.path(), env_);
    ASSERT_TRUE(WaitForLock(dir_.path(), service_->pid())) << service_->Stderr();
    ASSERT_TRUE(WaitForPort(kPorts[0])) << service_->Stderr();
    ASSERT_TRUE(WaitForStartupReport(*service_)) << service_->Stderr();
  }
  // The records of the list whose files lie below the test's folder: on a
  // desktop the machine's own fonts come first and are no concern here.
  std::vector<std::string> OwnRecords(const std::string& body) const {
    std::vector<std::string> own;
    for (std::string& record : SplitRecords(body)) {
      if (Member(record, "Path").starts_with("\"" + dir_.path().string() + "/")) own.push_back(std::move(record));
    }
    return own;
  }
  std::optional<HttpResponse> List(const std::string& version = "1.1",
                                   std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return ParseResponse(Exchange(kPorts[0], "GET /font/list?" + SignedQuery("/font/list") + " HTTP/" + version +
                                                 "\r\nConnection: close\r\n\r\n", timeout));
  }
  std::optional<HttpResponse> File(const std::string& fn_query) {
    return ParseResponse(Exchange(kPorts[0], Get("/font/file?" + SignedQuery("/font/file") + "&" + fn_query)));
  }
};

TEST_F(FontEndpointsTest, ListsEveryFaceGroupedByFamily) {
  CopyFixtures();
  std::ofstream(system_fonts_ / "readme.txt") << "not a font";
  std::ofstream(system_fonts_ / "broken.ttf") << "not a font either";
  Start();
  const auto r = List();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(*r->Header("Content-Type"), "application/json;charset=UTF-8");
  EXPECT_EQ(*r->Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(*r->Header("Access-Control-Allow-Private-Network"), "true");

  const std::vector<std::string> records = SplitRecords(r->body);
  const std::set<std::string> want = {
      Record("LiberationSans", "LiberationSans-Regular.ttf", "Liberation Sans", 400, "Regular", system_fonts_),
      Record("LiberationSans-Bold", "LiberationSans-Bold.ttf", "Liberation Sans", 700, "Bold", system_fonts_),
      Record("DejaVuSans", "DejaVuSans.ttf", "DejaVu Sans", 400, "Regular", system_fonts_),
      // Both faces are "Regular": the family shows the fallback styles.
      Record("FixtureRepeat-Alpha", "repeat-alpha.ttf", "Fixture Repeat", 400, "Alph", system_fonts_),
      Record("FixtureRepeat-Beta", "repeat-beta.ttf", "Fixture Repeat", 400, "B", system_fonts_),
      Record("DejaVuSerif", "DejaVuSerif.ttc", "DejaVu Serif", 400, "Regular", system_fonts_),
      Record("DejaVuSerif-Bold", "DejaVuSerif.ttc", "DejaVu Serif", 700, "Bold", system_fonts_),
  };
  EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), want) << r->body;
  EXPECT_EQ(records.size(), want.size());

  // The records of one family are adjacent.
  std::vector<std::string> families;
  for (const auto& rec : records)
    if (families.empty() || families.back() != Member(rec, "FamilyName")) families.push_back(Member(rec, "FamilyName"));
  EXPECT_EQ(families.size(), std::set<std::string>(families.begin(), families.end()).size()) << r->body;
  const std::string printed = "main start\nrcv listFontInfo\nlistFontInfo set header\n";
  EXPECT_EQ(StdoutOnceItHolds(*service_, printed.size()), printed);
}

// /font/faces answers with the list's headers; each record of the list
// comes in its order with its members unchanged, a variable face followed by
// its named instances; it prints its own progress lines.
TEST_F(FontEndpointsTest, TheFaceListIsTheListWithEachFacesInstances) {
  CopyFixtures();
  fs::copy_file("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", system_fonts_ / "Inter.var.ttf");
  Start();
  const auto list = List();
  const auto faces = ParseResponse(Exchange(kPorts[0], Get("/font/faces?" + SignedQuery("/font/faces"))));
  ASSERT_TRUE(list && faces);
  ASSERT_EQ(faces->status, 200) << faces->body;
  for (const char* header : {"Content-Type", "Access-Control-Allow-Origin", "Access-Control-Allow-Private-Network"}) {
    ASSERT_TRUE(faces->Header(header) && list->Header(header)) << header;
    EXPECT_EQ(*faces->Header(header), *list->Header(header)) << header;
  }

  const auto records = SplitRecords(list->body);
  const auto objects = JsonArrayObjects(faces->body);
  std::size_t at = 0;
  for (const std::string& record : records) {
    ASSERT_LT(at, objects.size());
    EXPECT_TRUE(objects[at].starts_with(record.substr(0, record.size() - 1) + ",\"Index\":")) << objects[at];
    std::size_t instances = 0;
    for (++at; at < objects.size() && objects[at].find("\"Instance\":null") == std::string::npos; ++at) ++instances;
    EXPECT_EQ(instances, Member(record, "PostScript") == "\"Inter\"" ? 18u : 0u) << record;
  }
  EXPECT_EQ(at, objects.size());
  EXPECT_NE(faces->body.find(R"("PostScript":"Inter_700wght","FileName":"Inter.var.ttf")"), std::string::npos);
  EXPECT_EQ(service_->Stdout(),
            "main start\nrcv listFontInfo\nlistFontInfo set header\nrcv listFaceInfo\nlistFaceInfo set header\n");
}

TEST_F(FontEndpointsTest, NoFontsGiveAnEmptyArray) {
  Start();
  const auto r = List();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "[]");
  EXPECT_EQ(*r->Header("Content-Length"), "2");
}

TEST_F(FontEndpointsTest, AnUnsignedListRequestIsRefusedBeforeAnyFileIsRead) {
  CopyFixtures();
  Start();
  const auto r = ParseResponse(Exchange(kPorts[0], Get("/font/list?t=1&r=x&s=y")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, "time wrong\n");
  const std::string printed = "main start\nrcv listFontInfo\n";
  EXPECT_EQ(StdoutOnceItHolds(*service_, printed.size()), printed);
}

TEST_F(FontEndpointsTest, ALongListIsChunkedOrCloseDelimited) {
  std::size_t faces = 0;
  for (const auto& entry : fs::directory_iterator(FONTLOOP_MANY_FIXTURES_DIR)) {
    fs::create_symlink(entry.path(), system_fonts_ / entry.path().filename());
    ++faces;
  }
  Start();
  const auto r11 = List("1.1");
  ASSERT_TRUE(r11);
  EXPECT_TRUE(r11->chunked);
  EXPECT_GT(r11->body.size(), 2048u);
  EXPECT_EQ(r11->Header("Content-Length"), nullptr);
  const auto r10 = List("1.0");
  ASSERT_TRUE(r10);
  EXPECT_FALSE(r10->chunked);
  EXPECT_EQ(r10->Header("Content-Length"), nullptr);
  EXPECT_EQ(*r10->Header("Connection"), "close");
  // Same records, maybe in another order.
  auto a = SplitRecords(r11->body), b = SplitRecords(r10->body);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), faces);
}

TEST_F(FontEndpointsTest, FileEndpointFindsAndSendsTheFile) {
  CopyFixtures();
  std::ofstream(user_fonts_ / "empty.ttf");
  fs::copy_file(system_fonts_ / "DejaVuSans.ttf", user_fonts_ / "Cr\r\nLf.ttf");
  fs::copy_file(system_fonts_ / "DejaVuSans.ttf", user_fonts_ / "Esc\x1b\x7f.ttf");
  Start();
  const std::string dejavu = ReadFile(system_fonts_ / "DejaVuSans.ttf");
  struct Case {
    std::string query;
    std::string disposition;
    std::string type;
    std::string body;
  } cases[] = {
      {"fn=DejaVuSans.ttf", "DejaVuSans.ttf", "font/ttf", dejavu},
      {"fn=DEJAVUSANS.TTF", "DEJAVUSANS.TTF", "font/ttf", dejavu},
      {"fn=DejaVuSans.otf", "DejaVuSans.otf", "font/ttf", dejavu},  // the closest name
      {"fn=" + (system_fonts_ / "DejaVuSans.ttf").string(), (system_fonts_ / "DejaVuSans.ttf").string(), "font/ttf",
       dejavu},
      {"fn=DejaVuSerif.ttc", "DejaVuSerif.ttc", "font/collection", ReadFile(system_fonts_ / "DejaVuSerif.ttc")},
      {"fn=empty.ttf", "empty.ttf", "application/octet-stream", ""},
      {"fn=DejaVuSans.ttf&fn=LiberationSans-Bold.ttf", "DejaVuSans.ttf", "font/ttf", dejavu},
      {"fn=Cr%0D%0ALf.ttf", "Cr  Lf.ttf", "font/ttf", dejavu},  // no new header line
      {"fn=Esc%1B%7F.ttf%00", "Esc  .ttf", "font/ttf", dejavu},   // no control byte at all
  };
  for (const auto& c : cases) {
    const auto r = File(c.query);
    ASSERT_TRUE(r) << c.query;
    ASSERT_EQ(r->status, 200) << c.query << ": " << r->body;
    EXPECT_EQ(*r->Header("Content-Disposition"), "attachment; filename=" + c.disposition) << c.query;
    EXPECT_EQ(*r->Header("Content-Type"), c.type) << c.query;
    EXPECT_EQ(*r->Header("Content-Length"), std::to_string(c.body.size())) << c.query;
    EXPECT_TRUE(r->body == c.body) << c.query;
    std::vector<std::string> names;
    for (const auto& [k, v] : r->headers) names.push_back(k);
    const std::vector<std::string> order = {"Access-Control-Allow-Origin",
                                            "Access-Control-Allow-Headers",
                                            "Access-Control-Allow-Credentials",
                                            "Access-Control-Allow-Methods",
                                            "Content-Disposition",
                                            "Content-Type",
                                            "Content-Length",
                                            "Access-Control-Allow-Private-Network",
                                            "Date",
                                            "Connection"};
    EXPECT_EQ(names, order) << c.query;
  }
}

TEST_F(FontEndpointsTest, FileEndpointErrors) {
  CopyFixtures();
  Start();
  struct Case {
    std::string query;
    std::string body;
  } cases[] = {
      {"x=1", "file name can not be empty\n"},
      {"fn=", "file name can not be empty\n"},
      {"fn=zzz.ttf", "cannot find font 'zzz.ttf' in user or system directories\n"},
      {"fn=Zzz.TTF", "cannot find font 'Zzz.TTF' in user or system directories\n"},
      {"fn=../../etc/passwd", "cannot find font 'passwd' in user or system directories\n"},
      {"fn=/etc/passwd", "cannot find font 'passwd' in user or system directories\n"},
  };
  for (const auto& c : cases) {
    const auto r = File(c.query);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500) << c.query;
    EXPECT_EQ(r->body, c.body);
    EXPECT_EQ(r->Header("Content-Disposition"), nullptr);
    EXPECT_EQ(r->Header("Access-Control-Allow-Origin"), nullptr);
  }
}

// Neither variable set: the machine's fonts and the user's are listed, and
// the start-up report names the four folders and notes the missing one.
TEST_F(FontEndpointsTest, OnADesktopTheMachinesFontsAndTheUsersAreListed) {
  Use(Layout::kDesktop);
  fs::remove(system_fonts_);  // ~/.local/share/fonts
  fs::copy_file(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSans.ttf", user_fonts_ / "DejaVuSans.ttf");
  Start();
  const std::string home = (dir_.path() / "home").string();
  EXPECT_EQ(service_->Stderr().substr(0, service_->Stderr().find('\n') + 1),
            "fontloop: serving 127.0.0.1:" + std::to_string(kPorts[0]) +
                "; font directories: /usr/share/fonts, /usr/local/share/fonts, " + home + "/.local/share/fonts, " + home +
                "/.fonts\n");
  EXPECT_NE(service_->Stderr().find("fontloop: note: font directory " + home +
                                    "/.local/share/fonts does not exist; fonts put there later are read without a "
                                    "restart\n"),
            std::string::npos)
      << service_->Stderr();

  const auto r = List();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(OwnRecords(r->body),
            std::vector<std::string>{Record("DejaVuSans", "DejaVuSans.ttf", "DejaVu Sans", 400, "Regular", user_fonts_)});
  const bool machine_has_fonts = std::ranges::any_of(fs::recursive_directory_iterator("/usr/share/fonts"),
                                                     [](const fs::directory_entry& e) {
                                                       return e.is_regular_file() && !e.is_symlink() &&
                                                              e.path().extension() == ".ttf";
                                                     });
  if (machine_has_fonts) {
    EXPECT_NE(r->body.find("\"Path\":\"/usr/share/fonts/"), std::string::npos);
  }
}

// The hostile folders below run in every layout: whatever names the font
// folders, the same rule decides what leaves them.
class HostileFolderTest : public FontEndpointsTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override { Use(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(Layouts, HostileFolderTest,
                         ::testing::Values(Layout::kVariables, Layout::kDesktop, Layout::kDesktopXdg), LayoutName);

// A link in a font folder serves what it leads to only when that is a font
// file (or lies in a font folder): the machine's fonts linked in are listed
// and served, any other file stays where it is. List and file agree.
TEST_P(HostileFolderTest, ALinkServesAFontFromAnywhereAndNothingElse) {
  const fs::path outside = dir_.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret") << "top secret, not a font";
  fs::create_symlink(outside / "secret", user_fonts_ / "secret.ttf");
  fs::create_symlink(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSans.ttf", system_fonts_ / "elsewhere.ttf");
  Start();

  const auto list = List();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->status, 200) << list->body;
  EXPECT_EQ(OwnRecords(list->body),
            std::vector<std::string>{Record("DejaVuSans", "elsewhere.ttf", "DejaVu Sans", 400, "Regular", system_fonts_)});

  const auto served = File("fn=elsewhere.ttf");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_TRUE(served->body == ReadFile(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSans.ttf"));
  const std::string refused = "open " + (user_fonts_ / "secret.ttf").string() + ": not inside a font directory\n";
  for (const std::string& fn : {std::string("secret.ttf"), std::string("secret"), (user_fonts_ / "secret.ttf").string()}) {
    const auto r = File("fn=" + fn);
    ASSERT_TRUE(r) << fn;
    EXPECT_EQ(r->status, 500) << fn;
    EXPECT_EQ(r->body, refused) << fn;
  }
}

TEST_F(FontEndpointsTest, ConcurrentRequestsAllGetTheSameAnswers) {
  CopyFixtures();
  Start();
  auto list_records = [&] {
    auto r = List();
    auto records = r ? SplitRecords(r->body) : std::vector<std::string>{};
    std::sort(records.begin(), records.end());
    return records;
  };
  const auto want_list = list_records();
  ASSERT_EQ(want_list.size(), 7u);
  const std::string want_file = ReadFile(system_fonts_ / "DejaVuSerif.ttc");

  std::vector<std::future<std::vector<std::string>>> lists;
  std::vector<std::future<std::string>> files;
  for (int i = 0; i < 32; ++i) {
    lists.push_back(std::async(std::launch::async, list_records));
    files.push_back(std::async(std::launch::async, [&] {
      auto r = File("fn=DejaVuSerif.ttc");
      return r && r->status == 200 ? r->body : std::string("failed");
    }));
  }
  for (auto& f : lists) EXPECT_EQ(f.get(), want_list);
  for (auto& f : files) EXPECT_TRUE(f.get() == want_file);
}

// A font directory anyone may write to can hold anything: a FIFO (which
// blocks whoever opens it for reading), a link to an endless device, a link
// to a directory, a sparse file claiming far more than it holds, cut-off
// fonts, a collection of very many faces. The list
// skips what is not a font and stays complete; the file endpoint refuses what
// is not a file; the service lives on.
TEST_P(HostileFolderTest, AHostileFontFolderStillListsAndAnswers) {
  fs::copy_file(fs::path(FONTLOOP_FIXTURES_DIR) / "DejaVuSans.ttf", system_fonts_ / "DejaVuSans.ttf");
  for (const auto& entry : fs::directory_iterator(FONTLOOP_HOSTILE_FIXTURES_DIR))
    fs::copy_file(entry.path(), user_fonts_ / entry.path().filename());
  ASSERT_EQ(::mkfifo((user_fonts_ / "x.ttf").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", user_fonts_ / "zero.ttf");
  fs::create_directory_symlink(dir_.path(), user_fonts_ / "d.ttf");
  // 64 GiB claimed, four bytes held: a list that read it whole would need it all.
  std::ofstream(user_fonts_ / "sparse.ttf") << "OTTO";
  fs::resize_file(user_fonts_ / "sparse.ttf", std::uintmax_t{64} << 30);
  Start();
  const std::string startup_report = service_->Stderr();

  // Every face of the collection is the same one, so it gives one record.
  const auto r = List("1.1", std::chrono::seconds(120));
  ASSERT_TRUE(r) << "no answer in time";
  ASSERT_EQ(r->status, 200) << r->body;
  const std::vector<std::string> records = OwnRecords(r->body);
  const std::set<std::string> want = {
      Record("DejaVuSans", "DejaVuSans.ttf", "DejaVu Sans", 400, "Regular", system_fonts_),
      Record("FixtureTiny", "many-faces.ttc", "Fixture Tiny", 400, "Regular", user_fonts_),
  };
  EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), want) << r->body.substr(0, 2000);

  // The face list of the same folder: the same faces, each with its details.
  const auto faces = ParseResponse(Exchange(kPorts[0], Get("/font/faces?" + SignedQuery("/font/faces")),
                                            std::chrono::seconds(120)));
  ASSERT_TRUE(faces) << "no face list in time";
  ASSERT_EQ(faces->status, 200) << faces->body.substr(0, 2000);
  EXPECT_EQ(std::count(faces->body.begin(), faces->body.end(), '\n'), 0);
  const auto objects = JsonArrayObjects(faces->body);
  EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                          [](const std::string& o) { return o.find("\"Instance\":null") != std::string::npos; }),
            static_cast<std::ptrdiff_t>(SplitRecords(r->body).size()));

  for (const char* name : {"x.ttf", "zero.ttf", "d.ttf"}) {
    const auto r = File(std::string("fn=") + name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 500) << name;
    EXPECT_EQ(r->body, "open " + (user_fonts_ / name).string() + ": not a regular file\n");
  }
  EXPECT_TRUE(service_->Alive());
  EXPECT_EQ(service_->Stderr(), startup_report) << "nothing on standard error after the start-up report";
}

// While a sub-folder is swapped again and again for a link to an outside
// folder, requests by name and by full path run; not one may return the
// outside file. Whether a file lies inside is decided on what was opened.
TEST_P(HostileFolderTest, ASubFolderSwappedForALinkNeverLeaksTheOutsideFile) {
  const fs::path sub = system_fonts_ / "sub", away = system_fonts_ / "sub.away", outside = dir_.path() / "outside";
  fs::create_directories(sub);
  fs::create_directories(outside);
  // A name no installed font comes close to, so that a request made while
  // the folder is away finds nothing rather than one of the machine's fonts.
  const std::string name = "zzfl-swapped.ttf";
  std::ofstream(sub / name) << "inside";
  std::ofstream(outside / name) << "OUTSIDE";
  Start();

  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    std::error_code ec;
    while (!stop) {
      fs::rename(sub, away, ec);
      fs::create_directory_symlink(outside, sub, ec);
      std::this_thread::yield();
      fs::remove(sub, ec);
      fs::rename(away, sub, ec);
      std::this_thread::yield();
    }
  });
  auto client = [&] {
    std::map<std::string, int> bodies;
    for (int i = 0; i < 500; ++i) {
      for (const std::string& fn : {name, (sub / name).string()}) {
        const auto r = File("fn=" + fn);
        ++bodies[r ? std::to_string(r->status) + " " + r->body.substr(0, 16) : "no answer"];
      }
    }
    return bodies;
  };
  std::vector<std::future<std::map<std::string, int>>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(std::async(std::launch::async, client));
  std::map<std::string, int> bodies;
  for (auto& c : clients) {
    for (const auto& [body, count] : c.get()) bodies[body] += count;
  }
  stop = true;
  swapper.join();
  for (const auto& [body, count] : bodies) {
    EXPECT_EQ(body.find("OUTSIDE"), std::string::npos) << count << " times: " << body;
  }
}

// One connection asks for the version, the list, the version, a file and
// the version, all sent at once: the answers come in that order, whichever
// are made at once and whichever by the workers.
TEST_F(FontEndpointsTest, OneConnectionIsAnsweredInOrder) {
  CopyFixtures();
  Start();
  auto get = [](const std::string& target, bool close = false) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
  };
  const std::string version = "/font/version?" + SignedQuery("/font/version");
  const std::string raw = get(version) + get("/font/list?" + SignedQuery("/font/list")) + get(version) +
                          get("/font/file?" + SignedQuery("/font/file") + "&fn=DejaVuSans.ttf") + get(version, true);
  const std::string replies = Exchange(kPorts[0], raw);
  std::vector<HttpResponse> answers;
  std::size_t at = 0;
  while (at < replies.size()) {
    std::size_t used = 0;
    auto r = ParseResponse(replies.substr(at), &used);
    if (!r) break;
    answers.push_back(std::move(*r));
    at += used;
  }
  ASSERT_EQ(answers.size(), 5u) << replies.substr(0, 400);
  EXPECT_EQ(answers[0].body, "\"v1.0.2\"");
  EXPECT_TRUE(answers[1].body.starts_with("[{\"PostScript\":")) << answers[1].body.substr(0, 100);
  EXPECT_EQ(answers[2].body, "\"v1.0.2\"");
  EXPECT_EQ(answers[3].body, ReadFile(system_fonts_ / "DejaVuSans.ttf"));
  EXPECT_EQ(answers[4].body, "\"v1.0.2\"");
  EXPECT_EQ(*answers[4].Header("Connection"), "close");
}

}  // namespace
}  // namespace fontloop::e2e
