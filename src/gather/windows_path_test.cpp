/*
 * Pins down how Windows paths are cleaned, joined, split, made absolute, compared and screened, as
 * tables of input and expected result. Each test walks its own table and streams text from the row
 * into the expectation, so a failing row can be told from the others while the rest still run. The
 * tests share no state and can run in any order. Both slash kinds count as separators on input,
 * while cleaned, joined and absolute results are written with backslashes.
 */
#include "gather/windows_path.h"

#include <gtest/gtest.h>

namespace fontloop::gather::windows_path {
namespace {

struct Case {
  std::string in;
  std::string want;
};

// A ".." removes the part before it. With none left it stays in a relative path but is dropped at
// a root: "a/../../b" gives "..\b", while "C:\Windows\..\..\x" gives "C:\x". "C:" without a
// separator is not a root, so "C:a\..\..\b" keeps one ".." and becomes "C:..\b". A trailing
// separator survives only where it is the root itself, as in "C:\".
TEST(WindowsPath, Clean) {
  const Case cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"a/b/c", "a\\b\\c"},
      {"a\\\\b//c\\/", "a\\b\\c"},
      {"./a/./b/.", "a\\b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"../a", "..\\a"},
      {"../../a/../b", "..\\..\\b"},
      {"a/../../b", "..\\b"},
      {"\\..\\a", "\\a"},
      {"/", "\\"},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"C:/Windows/", "C:\\Windows"},
      {"C:\\Windows\\..\\..\\x", "C:\\x"},
      {"C:a\\..\\..\\b", "C:..\\b"},
      {"\\\\host\\share", "\\\\host\\share"},
      {"//host/share/", "\\\\host\\share\\"},
      {"\\\\host\\share\\a\\..\\..", "\\\\host\\share\\"},
      {"x\\..\\c:y", ".\\c:y"},  // must not become a path on drive c:
  };
  for (const auto& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

// Empty elements are skipped and add no separator, and a list of nothing but empty ones gives ""
// where Clean would give ".". A bare "C:" is joined without a separator, because "C:\Fonts" would
// name a folder at the root instead of one relative to the drive's current directory. The joined
// text is cleaned as well: "a" with "..\..\b" ends as "..\b".
TEST(WindowsPath, Join) {
  struct JoinCase {
    // The list only refers to its elements; their backing arrays live as long as `cases`, since
    // the braces there initialize the member directly.
    std::initializer_list<std::string_view> elements;
    std::string want;
  };
  const JoinCase cases[] = {
      {{"", ""}, ""},
      {{"", "Fonts"}, "Fonts"},
      {{"", "Microsoft", "Windows", "Fonts"}, "Microsoft\\Windows\\Fonts"},
      {{"C:\\Windows\\", "Fonts"}, "C:\\Windows\\Fonts"},
      {{"C:/Windows", "Fonts"}, "C:\\Windows\\Fonts"},
      {{"C:", "Fonts"}, "C:Fonts"},
      {{"C:", "", "Fonts"}, "C:Fonts"},
      {{"C:\\", "Fonts"}, "C:\\Fonts"},
      {{"a", "", "b"}, "a\\b"},
      {{"a", "..\\..\\b"}, "..\\b"},
  };
  for (const auto& c : cases) {
    // Reading the first element for the message requires each row to have at least one.
    EXPECT_EQ(Join(c.elements), c.want) << *c.elements.begin() << " ... " << c.want;
  }
}

// The length counts bytes of the prefix before any root separator: 2 for a drive, and for "\\h\s"
// 2 + 1 + 1 + 1 = 5. A share needs both host and share name, so "\\h\" gives 0, and so does a
// digit or a non-ASCII letter before a colon.
TEST(WindowsPath, VolumeNameLength) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"C:", 2},        {"c:\\x", 2},     {"1:", 0},       {"\\\\h\\s", 5},
      {"//h/s/x", 5},   {"\\\\h", 0},     {"\\\\h\\", 0},  {"\\\\\\s", 0},
      {"\\x", 0},       {"", 0},          {"ä:", 0},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(VolumeNameLength(in), want) << in;
}

// The volume is set aside before the last part is taken, hence "x.ttf" from "C:x.ttf". Input with
// nothing left but a volume or separators gives "\", and only empty input gives ".".
TEST(WindowsPath, Base) {
  const Case cases[] = {
      {"", "."},
      {"arial.ttf", "arial.ttf"},
      {"C:\\Windows\\Fonts\\ARIAL.TTF", "ARIAL.TTF"},
      {"../notes.txt", "notes.txt"},
      {"..\\x.ttf", "x.ttf"},
      {"a/b\\c.otf", "c.otf"},
      {"fonts\\", "fonts"},
      {"C:x.ttf", "x.ttf"},
      {"C:", "\\"},
      {"C:\\", "\\"},
      {"\\", "\\"},
      {"\\\\", "\\"},
      {"////", "\\"},
      {"\\\\host\\share", "\\"},
      {"\\\\host\\share\\f.ttf", "f.ttf"},
      {".", "."},
      {"..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(Base(c.in), c.want) << c.in;
}

// The extension starts at the last dot of the last part, so the dot in "a.b\c" does not count.
// Stem keeps the directories, and in each row stem followed by extension gives back the input.
TEST(WindowsPath, ExtensionAndStem) {
  const struct {
    std::string in, extension, stem;
  } cases[] = {
      {"arial.ttf", ".ttf", "arial"},  {"a.b.otf", ".otf", "a.b"}, {"arial.", ".", "arial"},
      {".ttf", ".ttf", ""},            {"arial", "", "arial"},     {"a.b\\c", "", "a.b\\c"},
      {"a.b/c", "", "a.b/c"},          {"", "", ""},               {"\\", "", "\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Extension(c.in), c.extension) << c.in;
    EXPECT_EQ(Stem(c.in), c.stem) << c.in;
  }
}

// A path lacking a volume or a root borrows it from the working directory: "\Windows\a.ttf" takes
// only the drive "D:". A drive-relative path uses the working directory when the drives match
// regardless of case, and otherwise starts at the root of its own drive, so "D:a.ttf" under
// "C:\work" is "D:\a.ttf".
TEST(WindowsPath, Absolute) {
  const struct {
    std::string path, working_directory, want;
  } cases[] = {
      {"C:\\Windows\\Fonts\\..\\Fonts\\a.ttf", "D:\\x", "C:\\Windows\\Fonts\\a.ttf"},
      {"fonts\\a.ttf", "C:\\work", "C:\\work\\fonts\\a.ttf"},
      {"..\\a.ttf", "C:\\work", "C:\\a.ttf"},
      {"\\Windows\\a.ttf", "D:\\work", "D:\\Windows\\a.ttf"},
      {"c:a.ttf", "C:\\work", "C:\\work\\a.ttf"},
      {"D:a.ttf", "C:\\work", "D:\\a.ttf"},
      {"//h/s/a.ttf", "C:\\work", "\\\\h\\s\\a.ttf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Absolute(c.path, c.working_directory), c.want) << c.path;
  }
  // A drive needs a separator after it to be absolute, whereas a share is absolute by itself.
  EXPECT_TRUE(IsAbsolute("C:\\"));
  EXPECT_TRUE(IsAbsolute("\\\\h\\s"));
  EXPECT_FALSE(IsAbsolute("C:"));
  EXPECT_FALSE(IsAbsolute("C:x"));
  EXPECT_FALSE(IsAbsolute("\\x"));
}

// Below means strictly inside, so a directory is not below itself. The match has to end at a
// separator, or "FontsX" would pass for "Fonts"; a directory such as "C:\" already ends in one.
TEST(WindowsPath, IsBelowIgnoresCase) {
  const struct {
    std::string path, directory;
    bool want;
  } cases[] = {
      {"C:\\Windows\\Fonts\\ARIAL.TTF", "C:\\Windows\\Fonts", true},
      {"c:\\windows\\fonts\\sub\\a.ttf", "C:\\WINDOWS\\FONTS", true},
      {"C:\\Windows\\FontsX\\a.ttf", "C:\\Windows\\Fonts", false},
      {"C:\\Windows\\Fonts", "C:\\Windows\\Fonts", false},
      {"C:\\Temp\\arial.ttf", "C:\\Windows\\Fonts", false},
      {"C:\\a.ttf", "C:\\", true},
      {"C:\\ШРИФТЫ\\a.ttf", "c:\\шрифты", true},  // Cyrillic letters compare case-blind too
      {"C:\\ΓΡΑΜΜΑ\\a.ttf", "c:\\γραμμα", true},  // and Greek
  };
  for (const auto& c : cases) EXPECT_EQ(IsBelow(c.path, c.directory), c.want) << c.path;
}

// Each form that reaches beyond the local disks, or names another file than
// its text says, is refused by its text alone.
TEST(WindowsPath, IsLocalFormRefusesSharesDevicesStreamsAndDriveRelativePaths) {
  struct FormCase {
    std::string path;
    bool local;
  };
  // The row with an embedded zero byte passes its length, 10 bytes up to "a", 1 for the zero and 4
  // for ".ttf", because a plain literal would stop at the zero and test "C:\Fonts\a" instead.
  const FormCase cases[] = {
      {"C:\\Windows\\Fonts\\arial.ttf", true},
      {"c:/Windows/Fonts/sub/../arial.ttf", true},
      {"Fonts\\arial.ttf", true},  // relative to the working directory
      {"..\\Fonts\\a.b.ttf", true},
      {"C:\\", true},
      {"C:\\Fonts\\CONSOLE.ttf", true},  // no device: more than the name
      {"C:\\Fonts\\com10.ttf", true},
      {"C:\\Fonts\\\xc3\xa4.ttf", true},
      {"\\\\host\\share\\x.ttf", false},  // a share: Windows signs in to it
      {"//host/share/x.ttf", false},
      {"\\/host/share/x.ttf", false},
      {"\\\\.\\pipe\\x.ttf", false},  // devices and namespaces
      {"//./pipe/x.ttf", false},
      {"\\\\?\\C:\\Windows\\Fonts\\x.ttf", false},
      {"\\\\?\\UNC\\host\\share\\x.ttf", false},
      {"\\??\\C:\\x.ttf", false},
      {"\\\\.\\GLOBALROOT\\Device\\NamedPipe\\x.ttf", false},
      {"\\Windows\\Fonts\\x.ttf", false},  // rooted on the current drive
      {"/Windows/Fonts/x.ttf", false},
      {"C:x.ttf", false},  // drive-relative
      {"C:", false},
      {"1:\\x.ttf", false},
      {"C:\\Fonts\\x.ttf:stream", false},  // alternate data streams
      {"C:\\Fonts\\x.ttf::$DATA", false},
      {"Fonts\\a:b.ttf", false},
      {"C:\\Fonts\\NUL.ttf", false},  // device names, any extension, any case
      {"C:\\Fonts\\con", false},
      {"C:\\Fonts\\Aux.tar.ttf", false},
      {"C:\\Fonts\\COM1 .ttf", false},
      {"C:\\Fonts\\lpt9.otf", false},
      {"C:\\Fonts\\COM\xc2\xb9.ttf", false},
      {"C:\\prn\\x.ttf", false},
      {"C:\\Fonts\\conin$.ttf", false},
      {"C:\\Fonts\\x.ttf.", false},  // Windows drops trailing dots and spaces
      {"C:\\Fonts\\x.ttf ", false},
      {"C:\\Fonts\\sub.\\x.ttf", false},
      {"C:\\Fonts\\...\\x.ttf", false},
      {"C:\\Fonts\\*.ttf", false},  // wildcards, quotes, pipes, control bytes
      {"C:\\Fonts\\x?.ttf", false},
      {"C:\\Fonts\\<x>.ttf", false},
      {"C:\\Fonts\\\"x\".ttf", false},
      {"C:\\Fonts\\a|b.ttf", false},
      {std::string("C:\\Fonts\\a\0.ttf", 15), false},
      {"C:\\Fonts\\a\tb.ttf", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLocalForm(c.path), c.local) << c.path;
}

}  // namespace
}  // namespace fontloop::gather::windows_path
