/*
 * Checks reading and writing of INI files the way the Windows profile calls do it. Most reading
 * tests write a file and look one key up both directly and through a snapshot, which must agree.
 * The writing tests compare the whole file byte for byte, since an edit may change only the line
 * it is meant for. The last tests feed random text to the edit, lookup and parse functions and
 * check rules that hold for any input, without a file in between.
 */
#include "platform/profile/private_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::ReadTextFile;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

class PrivateProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }

  // Writes the bytes to the file, looks the key up both ways and returns the value. The buffers
  // are filled with '#' first, so the terminator that strlen finds was put there by the call and
  // is no leftover. The result is a C string, so it ends at the first NUL.
  std::string Get(const std::string& bytes, const char* section, const char* key,
                  const char* defaultValue = "<default>", uint32_t size = 80) {
    WriteTextFile(path_, bytes);
    std::vector<char> buffer(size + 1, '#');
    const uint32_t count = GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size, path_);
    EXPECT_EQ(count, std::strlen(buffer.data())) << "the count is the length copied";
    // A snapshot of the file, read once for many keys, answers every key alike.
    std::vector<char> fromSnapshot(size + 1, '#');
    const ProfileSnapshot snapshot(path_);
    EXPECT_EQ(snapshot.GetString(section, key, defaultValue, fromSnapshot.data(), size), count);
    EXPECT_STREQ(fromSnapshot.data(), buffer.data());
    return buffer.data();
  }

  // Declared before path_, whose initialiser uses it.
  TempFolder folder_{"zentrel-profile"};
  std::string path_ = folder_ / "setting.ini";
};

// A file as people write it on Windows: comments, blank lines, CRLF, names in any case,
// blanks around '=', quoted values.
constexpr char kWindowsFile[] =
    "; Zentrel settings\r\n"
    "\r\n"
    "[Keep_Data]\r\n"
    "KeepDmiData = 0\r\n"
    "  keepbootblock\t=\t1  \r\n"
    "KEEPPASSWORD=\"1\"\r\n"
    "KEEPKBC=\"\"\r\n"
    "KEEPBBVL=\"unbalanced\r\n"
    "KEEPHDCPKEY= \" 1 \" \r\n"
    "EMPTY=\r\n"
    "NOEQUALS\r\n"
    "EQUALS=a=b\r\n"
    ";KEEPESCDDATA=1\r\n"
    "KEEPEVENTLOG=1\r\n"
    "KEEPEVENTLOG=0\r\n"
    "\r\n"
    "  [ Function ]  trailing text\r\n"
    "REBOOT=1\r\n"
    "[KEEP_DATA]\r\n"
    "KEEPSLAVELOGO=1\r\n";

// An entry with nothing after the equals sign has an empty value, while a line without an equals
// sign counts as no entry and gives the default. EMPTY and NOEQUALS keep these two apart.
TEST_F(PrivateProfileTest, ReadsTheWayWindowsDoes) {
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"KEEP_DATA", "KEEPDMIDATA", "0"},         // names in any case, blanks dropped
      {"keep_data", "KEEPBOOTBLOCK", "1"},       // tabs and blanks around both sides
      {"KEEP_DATA", "KEEPPASSWORD", "1"},        // one pair of quotes removed
      {"KEEP_DATA", "KEEPKBC", ""},              // "" is an empty value
      {"KEEP_DATA", "KEEPBBVL", "\"unbalanced"}, // a lone quote stays
      {"KEEP_DATA", "KEEPHDCPKEY", " 1 "},       // blanks inside the quotes stay
      {"KEEP_DATA", "EMPTY", ""},
      {"KEEP_DATA", "NOEQUALS", "<default>"},    // a key without a value
      {"KEEP_DATA", "EQUALS", "a=b"},            // split at the first '='
      {"KEEP_DATA", "KEEPESCDDATA", "<default>"},  // commented out
      {"KEEP_DATA", "KEEPEVENTLOG", "1"},        // the first of two entries counts
      {"KEEP_DATA", "KEEPSLAVELOGO", "<default>"},  // only the first section of a name
      {"FUNCTION", "REBOOT", "1"},               // header with blanks and trailing text
      {" Function ", " reboot ", "1"},           // the caller's blanks are dropped too
      {"FUNCTION", "KEEPDMIDATA", "<default>"},  // keys belong to their own section
      {"MISSING", "REBOOT", "<default>"},
      {"KEEP_DATA", "MISSING", "<default>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(kWindowsFile, c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST_F(PrivateProfileTest, DefaultsAndBuffers) {
  // The NUL is added as a string of its own because the text of a plain literal would end there.
  const std::string file = "[S]\nKEY=abcdef\nNUL=ab" + std::string(1, '\0') + "cd\n";
  EXPECT_EQ(Get(file, "S", "KEY", "x", 4), "abc");  // cut to size - 1
  // A size of 1 has room for the terminator only, so the result is empty and the count 0.
  EXPECT_EQ(Get(file, "S", "KEY", "x", 1), "");
  // Six characters and the terminator fill 7 bytes exactly, the smallest size that cuts nothing.
  EXPECT_EQ(Get(file, "S", "KEY", "x", 7), "abcdef");
  EXPECT_EQ(Get(file, "S", "NUL"), "ab");  // a NUL ends the C string
  // A null default counts as an empty one.
  EXPECT_EQ(Get(file, "S", "NONE", nullptr), "");
  // A default loses its trailing blanks but keeps the leading ones, whereas a value from the file
  // loses both.
  EXPECT_EQ(Get(file, "S", "NONE", "  keep leading  "), "  keep leading");
  EXPECT_EQ(Get(file, "S", "NONE", "Get didn't work", 80), "Get didn't work");
  EXPECT_EQ(Get(file, "S", "NONE", "Get didn't work", 4), "Get");
  // A null section or key gives the default. The Windows call answers these with a list of names,
  // so code that relies on such a list cannot use this function.
  EXPECT_EQ(Get(file, nullptr, "KEY"), "<default>");
  EXPECT_EQ(Get(file, "S", nullptr), "<default>");

  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(GetPrivateProfileStringA("S", "KEY", "x", buffer, 0, path_), 0u);
  EXPECT_EQ(buffer[0], '#') << "a zero-sized buffer is not touched";
  EXPECT_EQ(GetPrivateProfileStringA("S", "KEY", "x", nullptr, 10, path_), 0u);
  // A default is cut like a value: "dflt" in 4 bytes becomes "dfl" with a count of 3. A file that
  // is missing, or a path that is a folder, also ends in the default.
  EXPECT_EQ(GetPrivateProfileStringA("S", "KEY", "dflt", buffer, 4, folder_ / "absent.ini"), 3u);
  EXPECT_STREQ(buffer, "dfl");
  EXPECT_EQ(GetPrivateProfileStringA("S", "KEY", "d", buffer, 4, folder_.path()), 1u);  // a folder
}

TEST_F(PrivateProfileTest, OddBytesGiveDefinedResults) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
    std::string expected;
  };
  const std::string longLine(100000, 'x');
  // The key D is found at 5 because the line before it, with a NUL inside its name, is a different
  // key and must not be cut down to D; its length of 14 is given so that the NUL does not end the
  // text. The 100 kB value comes back as 79 characters, since Get passes a buffer of 80 and one
  // byte goes to the terminator.
  const std::vector<Case> cases = {
      {"byte-order mark", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "A", "1"},
      {"no final line end", "[S]\nB=2", "B", "2"},
      {"no final line end, CR", "[S]\nB=2\r", "B", "2"},
      {"CR only", "[S]\rC=3\r", "C", "3"},
      {"NUL in a name", std::string("[S]\nD\0X=4\nD=5\n", 14), "D", "5"},
      {"100 kB line before", "[S]\n" + longLine + "\nE=6\n", "E", "6"},
      {"100 kB value", "[S]\nF=" + longLine + "\n", "F", std::string(79, 'x')},
      {"section never closed", "[S\nG=7\n", "G", "<default>"},
      {"binary", "\x01\x02\xff\xfe[\x80]\n=\n[S]\n\xff=\xfe\nH=8", "H", "8"},
      {"empty file", "", "A", "<default>"},
      {"only a BOM", "\xEF\xBB\xBF", "A", "<default>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.bytes, "S", c.key), c.expected) << c.name;
  }
}

// The lines where our reader follows the Windows profile calls rather than a plain INI
// reading: each row is the file, the key looked up in section S, and what is returned.
TEST_F(PrivateProfileTest, ProfileLinesAsWindowsReadsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
    std::string expected;
  };
  // Quotes go only as a matching pair around the whole value. A single quote on its own is both
  // the first and the last character, so removal needs at least two characters. A '[' line without
  // ']' leaves the section before it open: after [S] the entry A is found in S, and after [T] it
  // belongs to T, so S has no A.
  const std::vector<Case> cases = {
      {"double quotes go", "[S]\r\nA=\"1\"\r\n", "A", "1"},
      {"single quotes go", "[S]\r\nA='1'\r\n", "A", "1"},
      {"single quotes with blanks inside", "[S]\r\nA= ' x y ' \r\n", "A", " x y "},
      {"only one pair goes", "[S]\r\nA=''1''\r\n", "A", "'1'"},
      {"mixed quotes stay", "[S]\r\nA='1\"\r\n", "A", "'1\""},
      {"a lone single quote stays", "[S]\r\nA='\r\n", "A", "'"},
      {"inner quotes stay", "[S]\r\nA=it's\r\n", "A", "it's"},
      {"lone CR ends a line", "[S]\rA=1\rB=2", "B", "2"},
      {"lone CR ends the header", "[S]\rA=1", "A", "1"},
      {"LF ends a line", "[S]\nA=1\nB=2", "B", "2"},
      {"CRLF ends a line", "[S]\r\nA=1\r\nB=2\r\n", "B", "2"},
      {"CR CR LF: an empty line between", "[S]\r\r\nA=1\r\r\n", "A", "1"},
      {"a value ends at a lone CR", "[S]\r\nA=1\r2\r\n", "A", "1"},
      {"'[' without ']' heads no section", "[S]\r\n[T\r\nA=1\r\n", "A", "1"},
      {"so its entries stay in the section before", "[T]\r\n[S\r\nA=1\r\n", "A", "<default>"},
      {"'[' without ']' is itself no key", "[S]\r\n[A\r\n", "[A", "<default>"},
      {"a header with text after ']'", "[S] x\r\nA=1\r\n", "A", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.bytes, "S", c.key), c.expected) << c.name;
  }
}

// Notepad's "Unicode" (UTF-16LE with a byte-order mark, CRLF), as Windows users save
// setting.ini: read as text, and written back in UTF-16LE.
std::string Utf16Le(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  // Each character gets a zero as its high byte, so 'A' becomes 41 00. This is right for ASCII
  // only; other text has to be spelled out in bytes.
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

TEST_F(PrivateProfileTest, Utf16FilesAreReadAndWrittenBackInUtf16) {
  using namespace std::string_literals;
  const std::string text = "; Zentrel\r\n[KEEP_DATA]\r\nKEEPDMIDATA=0\r\nKEEPPASSWORD='1'\r\n";
  EXPECT_EQ(Get(Utf16Le(text), "KEEP_DATA", "KEEPDMIDATA"), "0");
  EXPECT_EQ(Get(Utf16Le(text), "keep_data", "KeepPassword"), "1");
  EXPECT_EQ(Get(Utf16Le(text), "KEEP_DATA", "KEEPKBC"), "<default>");

  ASSERT_TRUE(WriteTextFile(path_, Utf16Le(text)));
  ASSERT_TRUE(WritePrivateProfileStringA("KEEP_DATA", "KEEPDMIDATA", "1", path_));
  ASSERT_TRUE(WritePrivateProfileStringA("FUNCTION", "REBOOT", "1", path_));
  // The first write changed one character and the second added a section with a blank line before
  // it. The quotes around the untouched password value and the single byte-order mark must survive
  // both.
  EXPECT_EQ(ReadTextFile(path_),
            Utf16Le("; Zentrel\r\n[KEEP_DATA]\r\nKEEPDMIDATA=1\r\nKEEPPASSWORD='1'\r\n\r\n[FUNCTION]\r\nREBOOT=1\r\n"));

  // Text beyond ASCII reads as UTF-8 and goes back as it came; so do units that are no
  // text at all (a lone surrogate, an odd last byte).
  const std::string wide = "\xFF\xFE[\0S\0]\0\r\0\n\0" "A\0=\0\xE4\0\x3D\xD8\x00\xDE\r\0\n\0"
                           "B\0=\0\x00\xD8\r\0\n\0" "C\0=\0" "1\0\x20"s;
  // E4 00 is one unit and becomes two bytes of UTF-8. 3D D8 00 DE is a surrogate pair, which has
  // to be joined into one four-byte character and not converted unit by unit.
  EXPECT_EQ(Get(wide, "S", "A"), "\xC3\xA4\xF0\x9F\x98\x80");
  ASSERT_TRUE(WriteTextFile(path_, wide));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "C", "2", path_));
  std::string expected = wide;
  // The file ends in '1', its zero byte and one odd byte, so the digit stands third from the end.
  // Nothing else may change, neither the lone surrogate in B nor the odd byte.
  expected[expected.size() - 3] = '2';
  EXPECT_EQ(ReadTextFile(path_), expected);

  // UTF-16BE, the other mark, the same way.
  const std::string big = "\xFE\xFF\0[\0S\0]\0\n\0A\0=\0" "1"s;
  EXPECT_EQ(Get(big, "S", "A"), "1");
}

// The file is found as Windows finds it: SETTING.INI is setting.ini, in a folder of
// any case; of two names that differ only in case the exact one wins, and two without
// an exact one are not guessed at.
TEST_F(PrivateProfileTest, TheFileNameMatchesWithoutRegardToCase) {
  ASSERT_TRUE(std::filesystem::create_directory(folder_ / "Program"));
  ASSERT_TRUE(WriteTextFile(folder_ / "Program/SETTING.INI", "[S]\r\nA=upper\r\n"));
  // Differs from the names on disk in both the folder and the file, so each part of the path has
  // to be matched.
  const std::string asWritten = folder_ / "program/setting.ini";
  char buffer[16];
  GetPrivateProfileStringA("S", "A", "none", buffer, sizeof buffer, asWritten);
  EXPECT_STREQ(buffer, "upper");
  ProfileSnapshot(asWritten).GetString("S", "A", "none", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "upper") << "a snapshot finds the file alike";
  ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "written", asWritten));
  EXPECT_EQ(ReadTextFile(folder_ / "Program/SETTING.INI"), "[S]\r\nA=written\r\n");
  // The write above had to edit SETTING.INI. A second file under the name asked for would win as
  // the exact match from then on and hide the user's settings.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Program/setting.ini"));

  // SETTING.INI and Setting.ini now both match setting.ini, and neither is spelled that way.
  ASSERT_TRUE(WriteTextFile(folder_ / "Program/Setting.ini", "[S]\r\nA=mixed\r\n"));
  GetPrivateProfileStringA("S", "A", "none", buffer, sizeof buffer, asWritten);
  EXPECT_STREQ(buffer, "none") << "two candidates, none exact";
  ProfileSnapshot(asWritten).GetString("S", "A", "none", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "none") << "nor does a snapshot guess";
  // The write is refused as well: picking one of the two could change the wrong file, and creating
  // a third would hide both.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "x", asWritten));
  GetPrivateProfileStringA("S", "A", "none", buffer, sizeof buffer, folder_ / "Program/Setting.ini");
  EXPECT_STREQ(buffer, "mixed") << "the exact name wins";

  // A new file is created under the name given, inside the folder as it exists.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "new", folder_ / "PROGRAM/other.ini"));
  EXPECT_EQ(ReadTextFile(folder_ / "Program/other.ini"), "[S]\r\nA=new\r\n");
}

// Writes ---------------------------------------------------------------------------

TEST_F(PrivateProfileTest, WritingCreatesTheFileSectionAndKey) {
  ASSERT_TRUE(WritePrivateProfileStringA("KEEP_DATA", "KEEPDMIDATA", "1", path_));
  EXPECT_EQ(ReadTextFile(path_), "[KEEP_DATA]\r\nKEEPDMIDATA=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("KEEP_DATA", "KEEPBOOTBLOCK", "0", path_));
  ASSERT_TRUE(WritePrivateProfileStringA("FUNCTION", "REBOOT", "1", path_));
  // A new key goes after the last entry of its section, and a new section is set off by one blank
  // line. A file created here gets CRLF line ends.
  EXPECT_EQ(ReadTextFile(path_),
            "[KEEP_DATA]\r\nKEEPDMIDATA=1\r\nKEEPBOOTBLOCK=0\r\n\r\n[FUNCTION]\r\nREBOOT=1\r\n");
}

TEST_F(PrivateProfileTest, WritingEditsInPlaceAndKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  // Rules the rows hold: added lines use LF in an LF file and a lone CR in a CR file, and the
  // mixed file gets LF. A missing line end is supplied before something is appended. A blank line
  // goes before a new section only if none is there. Removing a section takes its blank separator
  // along, and removing something absent succeeds and changes nothing. A value with outer blanks
  // is written as given, but as it is not quoted, reading it back drops them.
  const std::vector<Case> cases = {
      {"replace keeps the blanks and spelling", "; c\r\n[Keep_Data]\r\nKeepDmiData = 1 \r\nX=2\r\n",
       "KEEP_DATA", "KEEPDMIDATA", "0", "; c\r\n[Keep_Data]\r\nKeepDmiData = 0 \r\nX=2\r\n"},
      {"LF stays LF", "[S]\nA=1\n\n[T]\nB=2\n", "S", "A", "0", "[S]\nA=0\n\n[T]\nB=2\n"},
      {"quoted value replaced whole", "[S]\nA=\"1\"\n", "S", "A", "0", "[S]\nA=0\n"},
      {"empty value filled, trailing blank kept", "[S]\nA=\nB=\t\n", "S", "B", "x", "[S]\nA=\nB=x\t\n"},
      {"key without '='", "[S]\nA\n", "S", "a", "1", "[S]\nA=1\n"},
      {"new key before the blank separator", "[S]\r\nA=1\r\n\r\n[T]\r\n", "S", "B", "2",
       "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\n"},
      {"new key in a section at the end without line end", "[S]\nA=1", "S", "B", "2",
       "[S]\nA=1\nB=2\n"},
      {"new section after a file without line end", "[S]\nA=1", "T", "B", "2",
       "[S]\nA=1\n\n[T]\nB=2\n"},
      {"new key after a last line ending in CR", "[S]\nA=1\r", "S", "B", "2", "[S]\nA=1\rB=2\n"},
      {"lone CR stays lone CR", "[S]\rA=1\r[T]\rB=2\r", "S", "C", "3", "[S]\rA=1\rC=3\r[T]\rB=2\r"},
      {"single-quoted value replaced whole", "[S]\nA='1'\n", "S", "A", "0", "[S]\nA=0\n"},
      {"new section after a blank line", "[S]\nA=1\n\n", "T", "B", "2", "[S]\nA=1\n\n[T]\nB=2\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "S", "A", "0", "\xEF\xBB\xBF[S]\r\nA=0\r\n"},
      {"first of duplicate sections", "[S]\nA=1\n[S]\nA=2\n", "s", "A", "9", "[S]\nA=9\n[S]\nA=2\n"},
      {"null value removes the key", "[S]\nA=1\nB=2\n", "S", "A", nullptr, "[S]\nB=2\n"},
      {"null key removes the section", "[S]\nA=1\n\n[T]\nB=2\n", "S", nullptr, nullptr, "[T]\nB=2\n"},
      {"removing what is not there", "[S]\nA=1\n", "T", "A", nullptr, "[S]\nA=1\n"},
      {"value with blanks is written as given", "[S]\nA=1\n", "S", "A", " two words ",
       "[S]\nA= two words \n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTextFile(path_, c.before));
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, path_)) << c.name;
    EXPECT_EQ(ReadTextFile(path_), c.after) << c.name;
  }
}

TEST_F(PrivateProfileTest, WritesThatWouldBreakTheFileAreRefused) {
  const std::string before = "[S]\r\nA=1\r\n";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each of these would be read back as something else. A line break in a value starts a new
  // section or entry, "A=B" would be split into key A, "S]" would close its header early, and
  // "[X]" would head a section. A null section names no place to write to.
  const std::vector<Case> cases = {
      {"S", "A", "1\r\n[X]"}, {"S", "A", "1\nB=2"}, {"S", "A=B", "1"},   {"S]", "A", "1"},
      {"S\n", "A", "1"},      {"S", "[X]", "1"},    {nullptr, "A", "1"}, {"S", "A\r", "1"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTextFile(path_, before));
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, path_))
        << (c.section ? c.section : "(null)") << "/" << c.key;
    // Refused means untouched: the check comes before anything is written.
    EXPECT_EQ(ReadTextFile(path_), before);
  }
  // A file that exists but cannot be read is not replaced.
  ASSERT_TRUE(std::filesystem::create_directory(folder_ / "dir.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "1", folder_ / "dir.ini"));
  // A missing file is created, but a missing folder is not.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "1", folder_ / "missing/setting.ini"));
}

// Whatever the file holds, a written key reads back and the other keys keep their
// values: random files built from the lines people (and accidents) produce.
TEST_F(PrivateProfileTest, RandomFilesKeepTheirOtherKeysWhenEdited) {
  // Whole lines, fragments and broken lines, with sections and keys repeated in different case so
  // that duplicates come up often.
  const std::vector<std::string> pieces = {
      "[KEEP_DATA]", "[keep_data]", "[FUNCTION]", "[ S ]", "[", "]", "A=1", "a = 2", "B=\"3\"",
      "C", "=", "; comment", "", "  ", "\t", "D=x=y", std::string("E\0=1", 4), "\xEF\xBB\xBF",
      "\xff\xfe", "[S", "key=\"", "B=", "REBOOT=0",
  };
  // The empty end joins a piece to the next one, so "[S" followed by "]" becomes a valid header
  // and other joins give names no list would hold.
  const std::vector<std::string> ends = {"\n", "\r\n", "\r", ""};
  // No two pairs name the same entry, even without regard to case, so editing one must leave the
  // values of all the others alone.
  const std::vector<std::pair<const char*, const char*>> probes = {
      {"KEEP_DATA", "A"}, {"KEEP_DATA", "B"}, {"FUNCTION", "A"}, {"S", "C"},
      {"S", "A"},         {"FUNCTION", "REBOOT"}, {"KEEP_DATA", "D"}, {"S", "key"},
  };
  // With a fixed seed the round number in a failure message is enough to find the same text again.
  std::mt19937 random(20260101);
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      bytes += pieces[random() % pieces.size()];
      bytes += ends[random() % ends.size()];
    }
    const auto& [section, key] = probes[random() % probes.size()];
    const std::string value = std::to_string(random() % 1000);
    const std::optional<std::string> edited = EditProfile(bytes, section, key, value.c_str());
    // Nothing in the file's text is a reason to refuse an edit; a refusal depends on the section,
    // key and value, and those used here are plain.
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(FindProfileValue(*edited, section, key), std::optional<std::string_view>(value))
        << "round " << round;
    for (const auto& [otherSection, otherKey] : probes) {
      if (std::string_view(otherSection) == section && std::string_view(otherKey) == key) continue;
      // These views point into bytes and into the edited text, so both strings must stay alive and
      // unchanged during the comparison.
      std::optional<std::string_view> before = FindProfileValue(bytes, otherSection, otherKey);
      // Absent counts as well: a key that had no value before must not gain one, for instance
      // because the edit opened a section that now takes in lines it did not own.
      std::optional<std::string_view> after = FindProfileValue(*edited, otherSection, otherKey);
      EXPECT_EQ(before, after) << "round " << round << " " << otherSection << "/" << otherKey;
    }
    // The parser and the fast lookup agree.
    const ProfileDocument document = ParseProfile(*edited);
    const size_t sectionLine = document.FindSection(section);
    // The pair has just been written, so both its header and its entry must be found; using npos
    // as an index below would read outside the lines.
    ASSERT_NE(sectionLine, std::string::npos);
    const size_t entryLine = document.FindEntry(sectionLine, key);
    ASSERT_NE(entryLine, std::string::npos);
    EXPECT_EQ(document.Value(document.lines[entryLine]), value);
  }
}

TEST_F(PrivateProfileTest, RandomBytesNeverBreakTheParser) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 512, '\0');
    // One byte in four is taken from the 7 characters that steer the parser, the others from the
    // whole range. Without that share, headers, entries and quotes would hardly ever appear.
    for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? "[]=\n\r\" "[random() % 7] : random());
    const ProfileDocument document = ParseProfile(bytes);
    size_t covered = document.bodyStart;
    for (const ProfileLine& line : document.lines) {
      // The lines have to follow each other without gap or overlap. An edit that replaces one line
      // can then copy everything around it and lose nothing.
      ASSERT_EQ(line.start, covered);
      // The content stops before the line end, and both the name and the value must lie within it.
      // An empty line has all of them at length 0.
      ASSERT_LE(line.contentEnd, line.end);
      ASSERT_LE(line.nameStart + line.nameLength, line.contentEnd);
      ASSERT_LE(line.valueStart + line.valueLength, line.contentEnd);
      covered = line.end;
    }
    // The count begins at bodyStart and cannot end below it, hence the larger of the two.
    EXPECT_EQ(covered, std::max(bytes.size(), document.bodyStart));
    // The result is left unchecked because random bytes may or may not hold the key; the lookup
    // only has to come back from any input.
    FindProfileValue(bytes, "S", "A");
  }
}

}  // namespace
}  // namespace zentrel::platform
