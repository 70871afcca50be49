/*
 * Checks the suffix test, the listing and the lookup against real files in temporary trees. Each
 * test lays out its files, points the environment variables at them and then calls List or Find,
 * which work out the font directories anew on each call, so a variable changed halfway through a
 * test takes effect at the next call. ListTest holds the tree and the two directories set through
 * windir and localappdata, FindTest adds a fixed set of fonts and some files outside, and
 * DesktopTest clears both variables to reach the Linux directories.
 */
#include "gather/findfont.h"

#include "base/test_descriptors_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unicode.h"
#include "gather/test_tree.h"

namespace fontloop::gather {
namespace {

using testing::FontEnv;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempTree;

TEST(IsFontFile, BySuffixAfterLowerCasing) {
  const std::pair<std::string, bool> cases[] = {
      {"ARIAL.TTF", true},
      {"x.OtF", true},
      {"C:\\Windows\\Fonts\\name.ttc", true},
      {".ttf", true},
      {"ШРИФТ.TTF", true},           // Cyrillic name
      {"ΓΡΑΜΜΑΤΑ.OTF", true},        // Greek name
      {"\xff\xfe.ttf", true},        // bytes that are not UTF-8 pass through
      {"x.\xce\xa4TF", false},       // Greek capital Tau is no T
      {"x.\xd0\xa2TF", false},       // nor is Cyrillic Te
      {"ttf", false},
      {"", false},
      {"font.ttf.bak", false},
      {"font.woff", false},
      {"font.woff2", false},
      {"font.otc", false},
      {"font.fon", false},
      {"font.ttf ", false},
  };
  // The Tau row ends in the bytes CE A4 54 46, so the first of the last four is already beyond
  // ASCII and the name is refused without any lower-casing.
  for (const auto& [name, want] : cases) EXPECT_EQ(isFontFile(name), want) << name;
}

// isFontFile looks only at the name's last four bytes, which holds while no
// character outside ASCII lower-cases to a letter of the suffixes or a dot.
TEST(IsFontFile, NoCharacterBeyondAsciiLowerCasesToASuffixLetter) {
  // Starts at 0x80 because ASCII bytes are lower-cased by isFontFile itself. Some characters do
  // land in ASCII: the Kelvin sign U+212A becomes k and U+0130 becomes i, but neither letter
  // occurs in a suffix.
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    const char32_t lower = unicode::SimpleLower(cp);
    // The first test also guards the cast, which would cut U+0163 down to 0x63, the letter c, and
    // report a false match.
    EXPECT_TRUE(lower >= 0x80 || std::string_view(".cfot").find(static_cast<char>(lower)) == std::string_view::npos)
        << std::hex << "U+" << static_cast<std::uint32_t>(cp);
  }
}

class ListTest : public ::testing::Test {
 protected:
  // Must stay declared before env, which is built from it; members are destroyed in reverse, so
  // the tree also outlives env.
  TempTree tree;
  FontEnv env{tree};
  std::string Sys(const std::string& relative) const { return env.system_dir + "/" + relative; }
  std::string User(const std::string& relative) const { return env.user_dir + "/" + relative; }
};

// The files are created out of order, so the expected order can only come from the walk: capital A
// (0x41) sorts before a (0x61), and 0 before M. The folder old.ttf has a font suffix but is not
// listed itself, while the font inside it is.
TEST_F(ListTest, WalkOrderSystemFirstAndOnlyFontFiles) {
  tree.File("win/Fonts/b.ttf");
  tree.File("win/Fonts/a.ttf");
  tree.File("win/Fonts/A/z.ttf");
  tree.File("win/Fonts/readme.txt");
  tree.File("win/Fonts/font.fon");
  tree.Dir("win/Fonts/old.ttf");
  tree.File("win/Fonts/old.ttf/inner.OTF");
  tree.File("user/Microsoft/Windows/Fonts/MyFont.otf");
  tree.File("user/Microsoft/Windows/Fonts/0.ttc");
  const std::vector<std::string> want = {Sys("A/z.ttf"), Sys("a.ttf"), Sys("b.ttf"),
                                         Sys("old.ttf/inner.OTF"), User("0.ttc"),
                                         User("MyFont.otf")};
  EXPECT_EQ(List(), want);
}

TEST_F(ListTest, LinksListedUnderTheirOwnPathAndNeverEntered) {
  tree.File("elsewhere/hidden.ttf");
  tree.File("win/Fonts/a.ttf");
  tree.Link(tree.Path("elsewhere/hidden.ttf"), "win/Fonts/x.ttf");
  tree.Link(tree.Path("elsewhere"), "win/Fonts/dir.ttf");
  tree.Link(tree.Path("elsewhere"), "win/Fonts/sub");
  EXPECT_EQ(List(), (std::vector<std::string>{Sys("a.ttf"), Sys("dir.ttf"), Sys("x.ttf")}));
}

// Only an error of kind kResources ends the listing, so a system directory that is refused still
// leaves the per-user one to be walked.
TEST_F(ListTest, FontDirectoryThatIsALinkYieldsNothing) {
  tree.File("real/a.ttf");
  tree.Dir("win");
  tree.Link(tree.Path("real"), "win/Fonts");
  tree.File("user/Microsoft/Windows/Fonts/u.ttf");
  EXPECT_EQ(List(), std::vector<std::string>{User("u.ttf")});
}

TEST_F(ListTest, MissingDirectoriesGiveAnEmptyList) {
  // Neither font directory exists yet, and that gives a list without entries, not an error.
  EXPECT_TRUE(List()->empty());
  tree.File("win/Fonts/a.ttf");
  EXPECT_EQ(List(), std::vector<std::string>{Sys("a.ttf")});
}

// A folder that cannot be read for want of descriptors is no folder the
// user refused: the list fails rather than come back short.
TEST_F(ListTest, AFolderThatCannotBeOpenedForWantOfDescriptorsFailsTheList) {
  tree.File("win/Fonts/a.ttf");
  tree.File("win/Fonts/sub/b.ttf");
  Result<std::vector<std::string>> listed;
  {
    // The inner scope gives the descriptors back before the assertions and before the second List,
    // which needs them to open the folders.
    const DescriptorsUsedUp used_up;
    listed = List();
  }
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind, ErrorKind::kResources) << listed.error().message;
  EXPECT_EQ(List(), (std::vector<std::string>{Sys("a.ttf"), Sys("sub/b.ttf")})) << "and whole once they are free";
}

TEST_F(ListTest, UnreadableDirectoriesAreSkipped) {
  tree.File("win/Fonts/locked/a.ttf");
  tree.File("win/Fonts/open/b.ttf");
  tree.File("user/Microsoft/Windows/Fonts/c.ttf");
  // The modes change only after the files are in place, since nothing could be created in these
  // folders afterwards.
  ASSERT_EQ(chmod(tree.Path("win/Fonts/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(env.user_dir.c_str(), 0), 0);
  // Root reads a folder whatever its mode, so the checks have to run without that privilege. The
  // one readable font has the stem b, which contains neither a nor c, so no partial match can hide
  // a skipped folder.
  testing::AsUnprivileged([&] {
    return List() == std::vector<std::string>{Sys("open/b.ttf")} &&
           !Find("a.ttf").has_value() && !Find("c.ttf").has_value();
  });
}

// Both variables lead to the same Fonts folder, which is walked once for each; the list does not
// remove duplicates.
TEST(List, CoincidingDirectoriesListTwice) {
  TempTree tree;
  tree.File("u/Microsoft/Windows/Fonts/a.ttf");
  tree.File("u/Microsoft/Windows/Fonts/in/b.ttf");
  ScopedEnv windir("windir", tree.Path("u/Microsoft/Windows"));
  ScopedEnv localappdata("localappdata", tree.Path("u"));
  const std::string a = tree.Path("u/Microsoft/Windows/Fonts/a.ttf");
  const std::string b = tree.Path("u/Microsoft/Windows/Fonts/in/b.ttf");
  EXPECT_EQ(List(), (std::vector<std::string>{a, b, a, b}));
}

// b.ttf is found first by the walk of w/Fonts, which goes down into u, and again by the walk of
// the per-user directory itself.
TEST(List, NestedDirectoriesListTheInnerTwice) {
  TempTree tree;
  tree.File("w/Fonts/a.ttf");
  tree.File("w/Fonts/u/Microsoft/Windows/Fonts/b.ttf");
  ScopedEnv windir("windir", tree.Path("w"));
  ScopedEnv localappdata("localappdata", tree.Path("w/Fonts/u"));
  const std::string b = tree.Path("w/Fonts/u/Microsoft/Windows/Fonts/b.ttf");
  EXPECT_EQ(List(), (std::vector<std::string>{tree.Path("w/Fonts/a.ttf"), b, b}));
}

TEST(List, AnUnsetVariableUsesTheWorkingDirectory) {
  TempTree tree;
  tree.File("Fonts/a.ttf");
  tree.File("Microsoft/Windows/Fonts/b.otf");
  ScopedEnv windir("windir", std::nullopt);
  // Being set, even to a dot, this keeps the lookup on the two variables instead of the desktop's
  // directories. The joined path is cleaned, so no leading ./ shows in the result.
  ScopedEnv localappdata("localappdata", ".");
  ScopedCwd cwd(tree.root());
  EXPECT_EQ(List(), (std::vector<std::string>{"Fonts/a.ttf", "Microsoft/Windows/Fonts/b.otf"}));
}

// The fonts of the lookup examples: a system directory with arial.ttf,
// arialbd.ttf, ariali.ttf, arialn.ttf, courbd.ttf and timesbd.ttf; a per-user
// one with MyFont.otf and arial-custom.ttf.
class FindTest : public ListTest {
 protected:
  void SetUp() override {
    for (const char* name :
         {"arial.ttf", "arialbd.ttf", "ariali.ttf", "arialn.ttf", "courbd.ttf", "timesbd.ttf"}) {
      tree.File(std::string("win/Fonts/") + name);
    }
    tree.File("user/Microsoft/Windows/Fonts/MyFont.otf");
    tree.File("user/Microsoft/Windows/Fonts/arial-custom.ttf");
    // These last four lie outside both font directories. This one shares its name with a system
    // font, so a request for its path must come back as the system's file; the others have no
    // counterpart inside.
    tree.File("outside/arial.ttf");
    tree.File("outside/evil.ttf");
    tree.File("secret.ttf");
    tree.File("notes.txt");
  }

  // Expects the base name spelled as it was requested: the search compares lower-cased text, but
  // the message keeps the original.
  static std::string Missing(const std::string& base_name) {
    return "cannot find font '" + base_name + "' in user or system directories";
  }
};

TEST_F(FindTest, ResolvesRequestedNames) {
  // With a stem longer than that of any installed font, this can be contained in none of them.
  const std::string longest(65536, 'a');
  // By its text this path lies below the system directory, but no such file exists, so the lookup
  // falls back on the base name arial.ttf.
  std::string deep = env.system_dir;
  while (deep.size() < 65536) deep += "/x";
  deep += "/arial.ttf";
  // For bd.ttf the stems containing bd are arialbd (7), courbd (6) and timesbd (7), so courbd
  // wins. An empty stem is contained in every name and picks the shortest, arial (5). The rows
  // with a NUL give std::string a length, as it would otherwise stop at the NUL. A system call
  // would stop there too and open arial.ttf, whereas the expected answer comes from the whole
  // text, whose base name is secret.ttf.
  const struct {
    std::string requested;
    std::string want_path;   // when found
    std::string want_error;  // otherwise
  } cases[] = {
      {"ARIAL.TTF", Sys("arial.ttf"), ""},
      {"myfont.OTF", User("MyFont.otf"), ""},
      {"arial", Sys("arial.ttf"), ""},
      {"arial.otf", Sys("arial.ttf"), ""},
      {"bd.ttf", Sys("courbd.ttf"), ""},
      {"custom.ttf", User("arial-custom.ttf"), ""},
      {".ttf", Sys("arial.ttf"), ""},
      {"", Sys("arial.ttf"), ""},  // base name ".", empty stem
      {"C:\\Windows\\Fonts\\ARIAL.TTF", Sys("arial.ttf"), ""},
      {"..\\..\\MYFONT.otf", User("MyFont.otf"), ""},
      {"\\\\", "", Missing("\\")},
      {"/", "", Missing("\\")},
      {"zzz.ttf", "", Missing("zzz.ttf")},
      {"Zzz.TTF", "", Missing("Zzz.TTF")},
      {"../notes.txt", "", Missing("notes.txt")},
      {tree.Path("notes.txt"), "", Missing("notes.txt")},
      {Sys("arial.ttf"), Sys("arial.ttf"), ""},
      {env.system_dir + "//./arial.ttf", env.system_dir + "//./arial.ttf", ""},
      {Sys("nothere.ttf"), "", Missing("nothere.ttf")},
      {tree.Path("outside/arial.ttf"), Sys("arial.ttf"), ""},
      {Sys("../../outside/arial.ttf"), Sys("arial.ttf"), ""},
      {tree.Path("outside/evil.ttf"), "", Missing("evil.ttf")},
      {env.system_dir, "", Missing("Fonts")},  // a directory is never taken as it stands
      {longest + ".ttf", "", Missing(longest + ".ttf")},
      {deep, Sys("arial.ttf"), ""},
      {std::string("\0", 1), "", Missing(std::string("\0", 1))},
      {Sys("arial.ttf") + std::string("\0/../../../secret.ttf", 21), "", Missing("secret.ttf")},
  };
  for (const auto& c : cases) {
    const auto found = Find(c.requested);
    // Cut to 200 bytes so that a failing row with a 65536-byte name does not flood the output.
    const std::string shown = c.requested.substr(0, 200);
    if (c.want_error.empty()) {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a result that holds a path. A failed ASSERT leaves the test, and the rows after it do not
      // run.
      ASSERT_TRUE(found.has_value()) << shown << ": " << found.error().message.substr(0, 200);
      EXPECT_EQ(*found, c.want_path) << shown;
    } else {
      ASSERT_FALSE(found.has_value()) << shown << " gave " << *found;
      EXPECT_EQ(found.error().message, c.want_error) << shown;
    }
  }
}

TEST_F(FindTest, EqualStemsKeepTheFirstInWalkOrder) {
  // Without courbd the stems arialbd and timesbd tie at 7; a later one replaces the kept match
  // only when strictly shorter, so the first stays.
  ASSERT_EQ(unlink(Sys("courbd.ttf").c_str()), 0);
  EXPECT_EQ(Find("bd.ttf"), Sys("arialbd.ttf"));
}

TEST_F(FindTest, ExactMatchInTheSystemDirectoryWins) {
  tree.File("user/Microsoft/Windows/Fonts/arial.ttf");
  tree.File("win/Fonts/sub/MyFont.otf");
  EXPECT_EQ(Find("Arial.ttf"), Sys("arial.ttf"));
  // Each directory is searched to its full depth before the next, so a system font in a subfolder
  // comes before the user's at the top level.
  EXPECT_EQ(Find("MyFont.otf"), Sys("sub/MyFont.otf"));
}

TEST_F(FindTest, ExactMatchBeatsAShorterPartialOne) {
  tree.File("user/Microsoft/Windows/Fonts/xarialbd.ttf");
  tree.File("user/Microsoft/Windows/Fonts/rialbd.ttf");
  EXPECT_EQ(Find("ARIALBD.TTF"), Sys("arialbd.ttf"));
  // The .otf suffix rules out an exact match. The system's arialbd (7) is kept first, then the
  // user's rialbd (6) replaces it and xarialbd (8) does not: length outranks directory order for
  // partial matches.
  EXPECT_EQ(Find("rialbd.otf"), User("rialbd.ttf"));
}

TEST_F(FindTest, NonAsciiNamesMatchRegardlessOfCase) {
  tree.File("user/Microsoft/Windows/Fonts/Шрифт.ttf");
  tree.File("user/Microsoft/Windows/Fonts/Γράμμα Bold.otf");
  // Both names are lower-cased for the comparison, but the path comes back as it is spelled on
  // disk.
  EXPECT_EQ(Find("ШРИФТ.TTF"), User("Шрифт.ttf"));
  EXPECT_EQ(Find("γράμμα"), User("Γράμμα Bold.otf"));
}

TEST_F(FindTest, LinksInsideFontDirectoriesAreServed) {
  tree.Link(tree.Path("outside/evil.ttf"), "win/Fonts/linked.ttf");
  // The link sits directly in the font directory, and that is enough for it to be served: where
  // its target lies does not count.
  EXPECT_EQ(Find(Sys("linked.ttf")), Sys("linked.ttf"));
  EXPECT_EQ(Find("LINKED.TTF"), Sys("linked.ttf"));
}

TEST_F(FindTest, LinksOnTheWayOutAreNotTakenAsTheyStand) {
  // By text, paths through this link lie below the system directory, and the files exist, so only
  // the check of where the folders really lead can refuse them.
  tree.Link(tree.Path("outside"), "win/Fonts/away");
  // The base name is searched instead; the walk does not enter the link.
  EXPECT_EQ(Find(Sys("away/evil.ttf")).error().message, Missing("evil.ttf"));
  EXPECT_EQ(Find(Sys("away/arial.ttf")), Sys("arial.ttf"));
  // Cleaned, this reads Fonts/secret.ttf; opened, it is outside/../secret.ttf.
  EXPECT_EQ(Find(Sys("away/../secret.ttf")).error().message, Missing("secret.ttf"));
}

TEST_F(FindTest, DirectoryNamedLikeAFontIsSearchedByName) {
  tree.File("win/Fonts/old.ttf/old.ttf");
  // The request passes the checks on its text but names a directory, so it is not taken unchanged.
  // The search then skips the folder entry and matches the file of the same name inside.
  EXPECT_EQ(Find(Sys("old.ttf")), Sys("old.ttf/old.ttf"));
}

TEST(Find, ARelativeFontDirectoryWhenAVariableIsUnset) {
  TempTree tree;
  tree.File("Fonts/a.ttf");
  tree.File("elsewhere/a.ttf");
  ScopedEnv windir("windir", std::nullopt);
  ScopedEnv localappdata("localappdata", tree.Path("local"));
  ScopedCwd cwd(tree.root());
  EXPECT_EQ(Find("A.TTF"), "Fonts/a.ttf");
  EXPECT_EQ(Find("Fonts/a.ttf"), "Fonts/a.ttf");
  // A path that is served unchanged keeps its spelling, the leading ./ included; only the checks
  // use its absolute form.
  EXPECT_EQ(Find("./Fonts/a.ttf"), "./Fonts/a.ttf");
  EXPECT_EQ(Find("elsewhere/a.ttf"), "Fonts/a.ttf");
}


// A Linux desktop: neither variable set, HOME in a temporary tree. The system
// directories are the machine's own, only read here; the names below begin
// with zzfl- so that none of the machine's fonts takes part.
class DesktopTest : public ::testing::Test {
 protected:
  TempTree tree;
  // Both variables have to be unset, as either one alone would bring back the windir and
  // localappdata directories.
  ScopedEnv windir{"windir", std::nullopt};
  ScopedEnv localappdata{"localappdata", std::nullopt};
  ScopedEnv home{"HOME", tree.Path("home")};
  // Cleared so that a value from the session running the tests does not replace the .local/share
  // directory under the temporary home.
  ScopedEnv data_home{"XDG_DATA_HOME", std::nullopt};
  std::string Local(const std::string& name) const { return tree.Path("home/.local/share/fonts/" + name); }
  std::string Dot(const std::string& name) const { return tree.Path("home/.fonts/" + name); }
  // The listed paths below the tree, after checking that every other one
  // came first and from a system directory.
  std::vector<std::string> ListedInTree() const {
    std::vector<std::string> ours;
    // Kept in a variable so that the list outlives the loop over it. If List fails, value() throws
    // and the test fails with it.
    const auto listed = List();
    for (const std::string& path : listed.value()) {
      if (path.starts_with(tree.root() + "/")) {
        ours.push_back(path);
      } else {
        EXPECT_TRUE(ours.empty()) << path << " after the user's fonts";
        EXPECT_TRUE(path.starts_with("/usr/share/fonts/") || path.starts_with("/usr/local/share/fonts/")) << path;
      }
    }
    return ours;
  }
};

TEST_F(DesktopTest, ListsTheUsersDirectoriesInOrderAfterTheSystems) {
  tree.File("home/.local/share/fonts/b.ttf");
  tree.File("home/.local/share/fonts/sub/a.otf");
  tree.File("home/.fonts/a.ttf");
  tree.File("data/fonts/c.ttf");
  EXPECT_EQ(ListedInTree(), (std::vector<std::string>{Local("b.ttf"), Local("sub/a.otf"), Dot("a.ttf")}));
  // XDG_DATA_HOME takes the place of ~/.local/share.
  ScopedEnv data{"XDG_DATA_HOME", tree.Path("data")};
  // Only .local/share/fonts is replaced; .fonts hangs on HOME alone and stays.
  EXPECT_EQ(ListedInTree(), (std::vector<std::string>{tree.Path("data/fonts/c.ttf"), Dot("a.ttf")}));
}

TEST_F(DesktopTest, FindsExactMatchesDirectoryByDirectoryAndPartialOnesOverAll) {
  tree.File("home/.local/share/fonts/zzfl-both.ttf");
  tree.File("home/.fonts/zzfl-both.ttf");
  tree.File("home/.local/share/fonts/zzfl-exact-not.ttf");
  tree.File("home/.fonts/zzfl-exact.ttf");
  tree.File("home/.local/share/fonts/zzfl-partial-longer.ttf");
  tree.File("home/.fonts/zzfl-partial.otf");
  tree.File("outside/zzfl-out.ttf");
  EXPECT_EQ(Find("ZZFL-BOTH.TTF"), Local("zzfl-both.ttf"));
  // zzfl-exact-not.ttf, met first, is only a partial match, and a partial match does not end the
  // search.
  EXPECT_EQ(Find("zzfl-exact.ttf"), Dot("zzfl-exact.ttf"));
  // The stem zzfl-partial (12) in the second directory beats zzfl-partial-longer (19) in the
  // first, as partial matches are settled after all directories.
  EXPECT_EQ(Find("zzfl-partial.ttf"), Dot("zzfl-partial.otf"));
  // A path in a font directory stands; one outside is searched by name.
  EXPECT_EQ(Find(Dot("zzfl-both.ttf")), Dot("zzfl-both.ttf"));
  EXPECT_EQ(Find(tree.Path("outside/zzfl-out.ttf")).error().message,
            "cannot find font 'zzfl-out.ttf' in user or system directories");
}

TEST_F(DesktopTest, TheSystemsFontComesBeforeTheUsersOfTheSameName) {
  std::string system_font;
  const auto listed = List();
  for (const std::string& path : listed.value()) {
    if (path.starts_with("/usr/share/fonts/")) {
      system_font = path;
      // The first font listed is the one to take: a later one could have a namesake earlier in the
      // walk, and Find would return that instead.
      break;
    }
  }
  if (system_font.empty()) GTEST_SKIP() << "no font in /usr/share/fonts";
  const std::string name = system_font.substr(system_font.rfind('/') + 1);
  tree.File("home/.local/share/fonts/" + name);
  EXPECT_EQ(Find(name), system_font);
  // The user's copy, hidden from a search by name, can still be reached by its full path.
  EXPECT_EQ(Find(Local(name)), Local(name));
}

}  // namespace
}  // namespace fontloop::gather
