#include "service/font_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/json_string.h"
#include "base/test_json_objects.h"
#include "gather/findfont.h"

namespace fontloop {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kDirectories = {FONTLOOP_TEST_FONTS_DIR, "/usr/share/fonts/truetype/dejavu",
                                                "/usr/share/fonts/truetype/liberation2",
                                                "/usr/share/fonts/truetype/inter-vf"};

// The crafted fonts, DejaVu, Liberation and Inter (installed with the build's
// packages), and files listed again further on, whose faces replace those
// read first.
std::vector<std::string> Corpus() {
  std::vector<std::string> paths;
  for (const std::string& dir : kDirectories) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file() && gather::isFontFile(it->path().string())) paths.push_back(it->path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  const std::size_t first = paths.size();
  for (std::size_t i = 0; i < first; i += 3) paths.push_back(paths[i]);
  paths.push_back((fs::path(FONTLOOP_TEST_FONTS_DIR) / "missing.ttf").string());
  return paths;
}

// What reading the files one after another into one map gives.
std::string OneAfterAnother(const std::vector<std::string>& paths, const gather::FontDirectoryPlaces& places) {
  FontFamilyMap families;
  for (const std::string& path : paths) {
    if (const auto file = gather::OpenContained(path, places)) (void)SkFontType(*file, path, families);
  }
  return EncodeFamilies(families);
}

// Read on several threads, the list is byte for byte the one read in order:
// the same records, the same replacements, the same order of families.
TEST(ReadFontFiles, OnManyThreadsGivesTheListOfOneAfterAnother) {
  const std::vector<std::string> paths = Corpus();
  ASSERT_GT(paths.size(), 40u);
  const gather::FontDirectoryPlaces places(kDirectories);
  const std::string expected = OneAfterAnother(paths, places);
  for (unsigned threads : {1u, 2u, 5u}) {
    WorkerPool pool(threads);
    FontFamilyMap families = ReadFontFiles(paths, places, pool).value();
    EXPECT_TRUE(EncodeFamilies(families) == expected) << threads << " threads";
  }
  InlineWorkers here;
  FontFamilyMap families = ReadFontFiles(paths, places, here).value();
  EXPECT_TRUE(EncodeFamilies(families) == expected) << "on this thread alone";
}

TEST(ReadFontFiles, NoFilesGiveNoFamilies) {
  WorkerPool pool(2);
  const gather::FontDirectoryPlaces places(kDirectories);
  EXPECT_TRUE(ReadFontFiles(std::vector<std::string>{}, places, pool)->empty());
}

// Files are read while the feed still gives them; a feed that fails after
// some files (a walk out of descriptors) fails the list with its error,
// however many files were read by then, on one thread and on several.
TEST(ReadFontFiles, AFeedThatFailsFailsTheList) {
  const std::vector<std::string> paths = Corpus();
  const gather::FontDirectoryPlaces places(kDirectories);
  const PathFeed failing = [&paths](const std::function<void(std::string)>& found) -> Status {
    for (std::size_t i = 0; i < paths.size() / 2; ++i) found(paths[i]);
    return Fail(ErrorKind::kResources, "walk x: too many open files");
  };
  WorkerPool pool(3);
  InlineWorkers here;
  for (Workers* workers : std::initializer_list<Workers*>{&pool, &here}) {
    const auto families = ReadFontFiles(failing, places, *workers);
    ASSERT_FALSE(families.has_value()) << "a list that silently misses the files the walk did not give";
    EXPECT_EQ(families.error().message, "walk x: too many open files");
  }
  // The pool is left as it was: a list after it is whole.
  FontFamilyMap whole = ReadFontFiles(paths, places, pool).value();
  EXPECT_TRUE(EncodeFamilies(whole) == OneAfterAnother(paths, places));
}

// Written in parts on several threads, a body of some thousand records is
// the one written on one thread, byte for byte, the list and the face list
// alike (parts are joined at their commas; an instance stays after its face).
TEST(EncodeFamilies, InPartsGivesTheBytesOfOnePart) {
  FontFamilyMap families;
  auto instances = std::make_shared<FontFaceDetails>();
  instances->instances.resize(2);
  instances->instances[0].record.PostScript = "Var-Bold";
  instances->instances[1].record.PostScript = "Var-\u2028";
  for (int i = 0; i < 1500; ++i) {
    FontInfoBk record;
    record.FamilyName = "Family " + std::to_string(i % 97);
    record.PostScript = "Face-" + std::to_string(i) + (i % 5 == 0 ? "\"quoted\"" : "");
    record.Path = "/fonts/f" + std::to_string(i) + ".ttf";
    record.Style = i % 3 == 0 ? "Bold" : "Regular";
    record.StyleBk = record.PostScript;
    if (i % 200 == 0) record.Details = instances;
    families[record.FamilyName].emplace(record.PostScript, record);
  }
  const std::string list = EncodeFamilies(families);
  const std::string faces = EncodeFaces(families);
  for (unsigned threads : {2u, 3u, 8u}) {
    WorkerPool pool(threads);
    EXPECT_TRUE(EncodeFamilies(families, pool) == list) << threads << " threads";
    EXPECT_TRUE(EncodeFaces(families, pool) == faces) << threads << " threads";
  }
  FontFamilyMap none;
  WorkerPool pool(3);
  EXPECT_EQ(EncodeFamilies(none, pool), "[]");
  EXPECT_EQ(EncodeFaces(none, pool), "[]");
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The face list holds every record of the list, in its order and byte for
// byte, each followed by its named instances and nothing else; reading the
// details leaves the list itself as it was.
TEST(ReadFontFiles, TheFaceListHoldsTheListsRecordsByteForByte) {
  const std::vector<std::string> paths = Corpus();
  const gather::FontDirectoryPlaces places(kDirectories);
  WorkerPool pool(3);
  FontFamilyMap plain = ReadFontFiles(paths, places, pool).value();
  FontFamilyMap detailed = ReadFontFiles(paths, places, pool, FaceDetail::kDetails).value();
  const std::string list = EncodeFamilies(plain);
  EXPECT_TRUE(EncodeFamilies(detailed) == list) << "the details change no record";
  const auto records = JsonArrayObjects(list);
  const auto faces = JsonArrayObjects(EncodeFaces(detailed));
  std::size_t at = 0;
  for (const std::string& record : records) {
    ASSERT_LT(at, faces.size());
    const std::string members = record.substr(0, record.size() - 1) + ",\"Index\":";
    ASSERT_TRUE(StartsWith(faces[at], members)) << faces[at] << "\nis not the face of\n" << record;
    EXPECT_NE(faces[at].find("\"Instance\":null"), std::string::npos);
    // Its named instances follow it.
    ++at;
    while (at < faces.size() && faces[at].find("\"Instance\":null") == std::string::npos) ++at;
  }
  EXPECT_EQ(at, faces.size());
}

// The face list of the one file at `path`, read as the list reads a file.
std::vector<std::string> FacesOf(const std::string& path) {
  FaceRecords records;
  const auto file = File::OpenForRead(path);
  EXPECT_TRUE(file) << path;
  if (!file) return {};
  EXPECT_TRUE(SkFontType(*file, path, records, FaceDetail::kDetails)) << path;
  FontFamilyMap families;
  FileRecords(std::move(records), families);
  return JsonArrayObjects(EncodeFaces(families));
}

// The variable fixture's face and one instance, member for member.
TEST(ReadFontFiles, AVariableFaceIsFollowedByItsNamedInstances) {
  const std::string path = (fs::path(FONTLOOP_TEST_FONTS_DIR) / "variable.ttf").string();
  const auto faces = FacesOf(path);
  ASSERT_EQ(faces.size(), 6u);
  const std::string axes =
      R"("Axes":[{"Tag":"wght","Min":100,"Default":400,"Max":900,"Name":"Weight"},)"
      R"({"Tag":"wdth","Min":50,"Default":100,"Max":200,"Name":"Width"}],)";
  const std::string names =
      R"("FamilyNames":{"de-DE":"Fixture Flex DE","en-US":"Fixture Flex","ja-JP":"フィクスチャ フレックス",)"
      R"("fr":"Fixture Souple"}})";
  const std::string file = R"("FileName":"variable.ttf","FontName":"variable","FamilyName":"Fixture Flex",)";
  std::string at = R"("Path":)";
  AppendJsonString(at, path);
  EXPECT_EQ(faces[0], R"({"PostScript":"FixtureFlex-Regular",)" + file +
                          R"("Stretch":5,"Weight":400,"Slant":0,"Style":"Regular",)" + at +
                          R"(,"Index":0,"Instance":null,"Subfamily":"Regular",)" + axes +
                          R"("Coordinates":{"wght":400,"wdth":100},)" + names);
  EXPECT_EQ(faces[2], R"({"PostScript":"FixtureFlex-BoldCondensed",)" + file +
                          R"("Stretch":3,"Weight":700,"Slant":0,"Style":"Condensed Bold",)" + at +
                          R"(,"Index":0,"Instance":1,"Subfamily":"Bold Condensed",)" + axes +
                          R"("Coordinates":{"wght":700,"wdth":75},)" + names);
  EXPECT_NE(faces[5].find(R"("Coordinates":{"wght":450.5,"wdth":87.5})"), std::string::npos) << faces[5];
}

// A collection's faces say their index in the file.
TEST(ReadFontFiles, ACollectionsFacesSayTheirIndex) {
  std::vector<std::string> seen;
  for (const std::string& face : FacesOf((fs::path(FONTLOOP_TEST_FONTS_DIR) / "collection.ttc").string())) {
    const auto ps = face.substr(0, face.find(','));
    const auto index = face.substr(face.find("\"Index\":"), 9);
    seen.push_back(ps + " " + index);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"PostScript":"FixtureMono-Oblique" "Index":1)",
                                            R"({"PostScript":"FixtureMono-Regular" "Index":0)",
                                            R"({"PostScript":"ZitiMono-BlackExpanded" "Index":2)"}));
}

}  // namespace
}  // namespace fontloop
