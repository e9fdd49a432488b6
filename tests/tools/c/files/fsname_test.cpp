/*
 * Checks the functions that take file names apart, edit them, build them and search for them,
 * nearly all as text work on tables of cases. Ordinary paths may have their slashes turned to "/",
 * while "btrv:" names are spared that and can hold the file name in a file= parameter, marked
 * %NAME% in a template. Splitting yields such a template, and joining, searching and qualifying
 * fill it in.
 */
#include "files/fsname.h"

#include <cstring>
#include <vector>

#include "kttest.h"

namespace {

TEST(FsName, Predicates) {
  // An empty name, a drive letter, a leading "$" or slash and a "btrv:" prefix in either case
  // count as rooted. The "$" and "btrv:" names are reported as existing although the test creates
  // no file for them.
  struct Case {
    const char* name;
    bool rooted, hasDir, exists;
  } cases[] = {
      {"", true, false, false},          {"c:x.txt", true, false, false},
      {"$acct", true, false, true},      {"BTRV://srv/x?file=a", true, true, true},
      {"/etc/passwd", true, true, true}, {"\\x", true, true, false},
      {"x.txt", false, false, false},    {"sub\\x.txt", false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fsIsRooted(c.name), c.rooted) << c.name;
    EXPECT_EQ(fsHasDir(c.name), c.hasDir) << c.name;
    EXPECT_EQ(fsExists(c.name), c.exists) << c.name;
  }
  EXPECT_STREQ(fsFileName("a/b\\c.txt"), "c.txt");
  EXPECT_STREQ(fsFileName("plain"), "plain");
  EXPECT_EQ(fsFileName(nullptr), nullptr);
  const char* mixed = "a\\b/c";
  EXPECT_EQ(fsLastSlash(mixed), mixed + 3);
  EXPECT_EQ(fsLastSlash("none"), nullptr);
}

TEST(FsName, InPlaceEdits) {
  struct Case {
    const char* in;
    const char* norm;
    const char* trim;
    const char* squashed;
    int removed;
  } cases[] = {
      {"a\\b\\\\c", "a/b//c", "a\\b\\\\c", "a\\b\\c", 1},
      {"btrv:\\\\srv\\f", "btrv:\\\\srv\\f", "btrv:\\\\srv\\f", "btrv:\\srv\\f", 1},
      {" \t\\\\srv\\\\\\d \r\n", " \t//srv///d \r\n", "\\\\srv\\\\\\d", " \t\\\\srv\\d \r\n", 2},
      {"x//y/\\z", "x//y//z", "x//y/\\z", "x/y/z", 2},
  };
  // The edits work in place, so the buffer is refilled before each one. Squashing returns how many
  // characters it removed and keeps the first slash of a run, so "/\" becomes "/"; a double
  // backslash at the start, even after blanks, is spared.
  for (const auto& c : cases) {
    std::vector<char> buf(c.in, c.in + std::strlen(c.in) + 1);
    EXPECT_STREQ(fsNormSlashes(buf.data()), c.norm) << c.in;
    buf.assign(c.in, c.in + std::strlen(c.in) + 1);
    EXPECT_STREQ(fsTrim(buf.data()), c.trim) << c.in;
    buf.assign(c.in, c.in + std::strlen(c.in) + 1);
    EXPECT_EQ(fsSquashSlashes(buf.data()), c.removed) << c.in;
    EXPECT_STREQ(buf.data(), c.squashed) << c.in;
  }
  // An empty string stays empty, since a slash would turn it into the root directory.
  for (auto [in, out] : {std::pair{"", ""}, {"d", "d/"}, {"d/", "d/"}, {"d\\", "d\\"}}) {
    std::string s = in;
    fsAddSlash(s);
    EXPECT_EQ(s, out) << in;
  }
}

TEST(FsName, SplitAndJoinBackAgain) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
    const char* joined;  // fsMakePath of the three parts
  } cases[] = {
      {"c:/data/file.tar.gz", "c:/data/", "file.tar", ".gz", "c:/data/file.tar.gz"},
      {"c:\\data\\x", "c:/data/", "x", "", "c:/data/x"},
      {"name.txt", "", "name", ".txt", "name.txt"},
      {".profile", "", "", ".profile", ".profile"},
      {"btrv://srv/db?mode=r&file=acct.dat&x=1", "btrv://srv/db?mode=r&file=%NAME%&x=1", "acct",
       ".dat", "btrv://srv/db?mode=r&file=acct.dat&x=1"},
      {"btrv://srv/db?FILE= acct", "btrv://srv/db?FILE= %NAME%", "acct", "",
       "btrv://srv/db?FILE= acct"},
      {"btrv://srv\\db/acct.dat", "btrv://srv\\db/acct.dat", "", "", "btrv://srv\\db/acct.dat"},
  };
  // The extension starts at the last dot, so ".profile" is all extension. From "file=acct.dat" the
  // split leaves "file=%NAME%" in dir and gives "acct" and ".dat"; a "btrv:" name without a query
  // lands whole in dir.
  for (const auto& c : cases) {
    std::string dir, base, ext;
    fsSplitPath(c.path, &dir, &base, &ext);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
    EXPECT_EQ(fsMakePath(dir.c_str(), base.c_str(), ext.c_str()), c.joined) << c.path;
  }
  std::string untouched = "keep";
  // A query without file= has nothing to split, so the output is left alone; null outputs are
  // accepted.
  fsSplitPath("btrv://srv?mode=r", &untouched, nullptr, nullptr);
  EXPECT_EQ(untouched, "keep");
}

TEST(FsName, MakePathFillsGaps) {
  EXPECT_EQ(fsMakePath("c:\\data", "x", "txt"), "c:/data/x.txt");
  // A null base becomes "BadName", unlike the empty base in the split cases, which adds nothing.
  EXPECT_EQ(fsMakePath("c:\\data", nullptr, nullptr), "c:/data/BadName");
  EXPECT_EQ(fsMakePath(nullptr, "x", ".c"), "x.c");
  EXPECT_EQ(fsMakePath("btrv:h?file=%NAME%", nullptr, "dat"), "btrv:h?file=BadName.dat");
  std::string longDir(4000, 'd');
  EXPECT_EQ(fsMakePath(longDir.c_str(), "n", "e").size(), 4000u + 4);

  std::string path = "dir/name.ext";
  fsSetNameFirstChar(path, '_');
  EXPECT_EQ(path, "dir/_ame.ext");
  path = "dir/";
  fsSetNameFirstChar(path, '_');
  EXPECT_EQ(path, "dir/");
}

TEST(FsName, SubstMacro) {
  struct Case {
    const char* text;
    const char* macro;
    const char* value;
    bool squash;
    const char* out;
  } cases[] = {
      {"%H%/a/%H%", "%H%", "/home/u", false, "/home/u/a//home/u"},
      {"%H%/a/%H%", "%H%", "/home/u", true, "/home/u/a/home/u"},
      {"%H%", "%H%", "x%H%", false, "x%H%"},
      {"none", "%H%", "v", false, "none"},
      {"a%LONGMACRO%b", "%LONGMACRO%", "", false, "ab"},
  };
  // An inserted value is not scanned again, so "x%H%" comes out once and does not loop. With
  // squash, "/a/" followed by "/home/u" gives "/a/home/u".
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.text);
    EXPECT_EQ(fsSubstMacro(buf, sizeof buf, c.macro, c.value, c.squash), 0u) << c.text;
    EXPECT_STREQ(buf, c.out) << c.text;
  }
  char small[8] = "a%H%b";
  // "a123456b" needs 8 characters plus a terminator, so the call returns 9 and leaves the 8-byte
  // buffer as it was.
  EXPECT_EQ(fsSubstMacro(small, sizeof small, "%H%", "123456", false), 9u);
  EXPECT_STREQ(small, "a%H%b");
}

TEST(FsName, SubstMacroList) {
  struct Case {
    const char* text;
    const char* values;
    const char* out;
  } cases[] = {
      {"A;%X%\\sub;B", "c:\\one;d:\\two", "A;c:\\one\\sub;d:\\two\\sub;B"},
      {"A;%X%/sub", "one;;two;", "A;one/sub;two/sub"},
      {"A;%X%/s", "one;", "A;one;/s"},
      {"%X%", "one;two", "one;two"},
      {"A;%X%;", "p;q", "A;p;q"},
      {"A;B", "p;q", "A;B"},
  };
  // The list item holding the macro is repeated for each value together with the text around it,
  // and empty values are dropped. A single value is put in as it stands, so "one;" turns "A;%X%/s"
  // into "A;one;/s".
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.text);
    EXPECT_EQ(fsSubstMacroList(buf, sizeof buf, "%X%", c.values), 0u) << c.text;
    EXPECT_STREQ(buf, c.out) << c.text;
  }
  char small[12] = "A;%X%";
  EXPECT_NE(fsSubstMacroList(small, sizeof small, "%X%", "long1;long2"), 0u);
  EXPECT_STREQ(small, "A;%X%");
}

// Records every candidate it is asked about and accepts one name.
std::vector<std::string> asked;
// The callback receives just a name, so its answer and its log pass through these two variables,
// which must be set afresh for each search.
std::string acceptOnly;
bool recordingTest(const char* name) {
  asked.push_back(name);
  return name == acceptOnly;
}

TEST(FsName, SearchPathOrder) {
  struct Case {
    const char* name;
    const char* list;
    bool testFirst;
    const char* accept;
    int found;
    std::vector<std::string> tried;
  } cases[] = {
      {"n", "a;;b", false, "-", 0, {"a/n.ini", "n.ini", "b/n.ini"}},
      {"n", "a;;b", false, "n.ini", 1, {"a/n.ini", "n.ini"}},
      {"n", " a\\ ; b", true, "b/n.ini", 1, {"n.ini", "a/n.ini", "b/n.ini"}},
      {"n", "a;", false, "-", 0, {"a/n.ini"}},
      {"c:\\x\\n", "a;b", false, "-", 0, {"c:/x/n.ini"}},
      {"sub/n.cfg", "a;b", false, "sub/n.cfg", 1, {"sub/n.cfg"}},
      {"n", nullptr, false, "n.ini", 1, {"n.ini"}},
      {"n", "btrv:h?file=%NAME%", false, "btrv:h?file=n.ini", 1, {"btrv:h?file=n.ini"}},
  };
  // An empty item inside the list stands for the bare name, but a trailing one adds nothing:
  // "a;;b" gives three candidates and "a;" gives one. testFirst puts the bare name in front. A
  // name with a directory ignores the list, and out keeps its old value when nothing is found.
  for (const auto& c : cases) {
    asked.clear();
    acceptOnly = c.accept;
    std::string out = "unset";
    EXPECT_EQ(fsSearchPath(out, c.name, c.list, ".ini", c.testFirst, recordingTest), c.found)
        << c.name << " in " << (c.list ? c.list : "null");
    EXPECT_EQ(asked, c.tried) << c.name << " in " << (c.list ? c.list : "null");
    EXPECT_EQ(out, c.found ? c.accept : "unset");
  }
  std::string out;
  // With no test function the first candidate is accepted.
  EXPECT_EQ(fsSearchPath(out, "n", "first;second", nullptr, false, nullptr), 1);
  EXPECT_EQ(out, "first/n");
}

TEST(FsName, SearchExistingFindsRealFiles) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("found.ini"), "");
  std::string list = dir.path() + "/missing;" + dir.path();
  std::string out;
  EXPECT_EQ(fsSearchExisting(out, "found", list.c_str(), ".ini", false), 1);
  EXPECT_EQ(out, dir.file("found.ini"));
  EXPECT_EQ(fsSearchExisting(out, "absent", list.c_str(), ".ini", false), 0);
}

TEST(FsName, Qualify) {
  struct Case {
    const char* name;
    const char* list;
    const char* out;
  } cases[] = {
      {"x", "dir1;dir2", "dir1/x.def"},
      {"x.txt", " d\\ ;e", "d/x.txt"},
      {"x", ";d", "x.def"},
      {"/abs/x", "d", "/abs/x.def"},
      {"s\\x", "d", "s/x.def"},
      {"x", "", "x.def"},
      {"x", "btrv:h\\?file=%NAME%", "btrv:h\\?file=x.def"},
  };
  // The first item of the list is the one used, and it need not exist; an empty first item adds no
  // directory.
  for (const auto& c : cases) EXPECT_EQ(fsQualify(c.name, c.list, ".def"), c.out) << c.name;
}

TEST(FsName, Abbrev) {
  std::string longDir = "c:/" + std::string(80, 'd') + "/tail/";
  std::string path = longDir + "name.ext";
  char out[64];
  // The size includes the terminator: "c:.../tail/name.ext" is 19 characters and just fits 20, and
  // the leading "$" below needs one more.
  EXPECT_STREQ(fsAbbrev(out, 20, path.c_str()), "c:.../tail/name.ext");
  EXPECT_STREQ(fsAbbrev(out, 40, "short/path"), "short/path");
  EXPECT_STREQ(fsAbbrev(out, 21, ("$" + path).c_str()), "$c:.../tail/name.ext");
  // Seven characters cannot hold "name.ext", so the name itself is cut and ends in "..."; a size
  // of 9 holds it whole.
  EXPECT_STREQ(fsAbbrev(out, 8, path.c_str()), "name...");
  EXPECT_STREQ(fsAbbrev(out, 9, path.c_str()), "name.ext");
  EXPECT_STREQ(fsAbbrev(out, 10, ("/" + std::string(20, 'x')).c_str()), "xxxxxx...");
  EXPECT_EQ(fsAbbrev(out, 0, "x"), nullptr);
}

}  // namespace
