// TStream as a script sees it over the test KTCOM runtime: the bytes of
// the native and typed forms in a file, reading them back, truncated and
// short data, arrays, copies, the stream property and the failures.
#include <string>
#include <vector>

#include "ktcomscript.h"

namespace {

// The stream is opened on the script's first line and the rest starts on the second, which is why
// a failed open is expected at @(1).
std::string file(const char* modes, const char* rest) {
  return std::string("VAR f = TStream(\"{F}.bin\", \"") + modes + "\");\n" + rest;
}

// The size 8 is one byte of type code, four of length and three letters. In the second script the
// fourth read meets the end: it answers False and c keeps its 5 and its type 29.
TEST(KtlStream, AMemoryStreamGivesBackWhatWasWritten) {
  expectRuns({{"VAR s = TStream(); s.WriteVal(\"abc\"); PrintLn(s.GetSize()); s.SetPos(0, 0); "
               "VAR t; s.ReadVal(t); PrintLn(t);\n",
               "8\r\nabc\r\n"},
              {"VAR s = TStream(); PrintLn(s.name); s.WriteVal(\"\"); s.WriteVal(7); "
               "s.WriteVal(BigInt(5)); s.SetPos(0);\n"
               "VAR a, b, c; Print(s.ReadVal(a)); Print(s.ReadVal(b)); Print(s.ReadVal(c));\n"
               "PrintLn(s.ReadVal(c));\n"
               "PrintLn(\"[\", a, \"]\", b, \" \", ValType(b), \" \", c, \" \", ValType(c));\n",
               "MemStream\r\nTrueTrueTrueFalse\r\n[]7 1 5 29\r\n"}});
}

// Each value starts with a one-byte type code, and numbers are little-endian. A text adds a
// four-byte length before its letters, so "abc" is 06, 03000000, 616263.
TEST(KtlStream, TypedFormsAreTheTypeCodeAndTheValue) {
  const std::vector<std::string> sources = {
      file("c", "PrintLn(f.WriteVal(\"abc\"));\n"),
      file("c", "f.WriteVal(\"\"); f.WriteVal(7);\n"),
      file("c", "PrintLn(f.WriteVal(TRUE));\n"),
      file("c", "f.WriteVal(1.5); f.WriteVal(BigInt(-2));\n"),
  };
  // The integer 7 becomes 01 and four bytes, 1.5 becomes 03 and eight bytes, and BigInt(-2)
  // becomes 1d and eight bytes; 1d is the 29 that ValType prints. TRUE leaves only its code 07,
  // and the write answers False.
  expectRuns({{sources[0].c_str(), "True\r\n", 0, nullptr, "0603000000616263"},
              {sources[1].c_str(), "", 0, nullptr, "06000000000107000000"},
              {sources[2].c_str(), "False\r\n", 0, nullptr, "07"},
              {sources[3].c_str(), "", 0, nullptr, "03000000000000f83f1dfeffffffffffffff"}});
}

// Native forms carry neither type code nor length, so the reader has to know both.
TEST(KtlStream, NativeFormsFollowTheLength) {
  const std::vector<std::string> sources = {
      file("c", "f.Write(511, V_INTEGER, 1); f.Write(-2, V_INTEGER, 2); f.Write(3);\n"),
      file("c", "f.Write(\"abcdef\", V_STRING, 3); f.Write(\"xy\", V_STRING, 9);\n"),
      file("c", "f.Write(2.5, V_DOUBLE, 4); f.Write(\"7\", V_INTEGER);\n"),
      file("c", "PrintLn(f.Write(TRUE));\n"),
  };
  // The length cuts a number to its low bytes: 511 in one byte is ff and -2 in two is feff, while
  // 3 without a length takes four. A text is cut to the length but not padded, so "xy" with length
  // 9 writes two bytes. The double 2.5 in four bytes is the float 00002040, and "7" is converted
  // to an integer first.
  expectRuns({{sources[0].c_str(), "", 0, nullptr, "fffeff03000000"},
              {sources[1].c_str(), "", 0, nullptr, "6162637879"},
              {sources[2].c_str(), "", 0, nullptr, "0000204007000000"},
              {sources[3].c_str(), "False\r\n", 0, nullptr, ""}});
}

// Two bytes are read as signed, so ffff gives -1, but one byte is unsigned, so ff gives 255. An
// integer read that lacks its four bytes fails and keeps the variable's 9. A text takes what is
// there, up to the length asked, and fails only when nothing is left; length 0 still reads one
// letter.
TEST(KtlStream, ReadingNativeFormsAndShortData) {
  const struct {
    const char* data;
    const char* rest;
    const char* out;
  } rows[] = {
      {"ffff", "VAR x; f.Read(x, V_INTEGER, 2); PrintLn(x);\n", "-1\r\n"},
      {"ff", "VAR x; f.Read(x, V_INTEGER, 1); PrintLn(x);\n", "255\r\n"},
      {"ff", "VAR x = 9; PrintLn(f.Read(x), \" \", x);\n", "False 9\r\n"},
      {"61626364", "VAR x; f.Read(x, V_STRING, 0); VAR p = f.GetPos(); PrintLn(x, \" \", p);\n",
       "a 1\r\n"},
      {"61626364",
       "VAR x; VAR r = f.Read(x, V_STRING, 10); PrintLn(r, \" \", x);\n"
       "PrintLn(f.Read(x, V_STRING, 10));\n",
       "True abcd\r\nFalse\r\n"},
      // A typed text whose length is past the data reads nothing of it.
      {"060a00000061",
       "VAR t; VAR r = f.ReadVal(t); PrintLn(r, \" \", ValType(t), \" \", f.GetPos());\n",
       "False 0 5\r\n"},
      {"01070000", "VAR t; VAR r = f.ReadVal(t); PrintLn(r, \" \", ValType(t));\n", "False 0\r\n"},
      {"07", "VAR t; PrintLn(f.ReadVal(t));\n", "False\r\n"},
  };
  // All sources are built before the second loop takes their c_str() pointers. Taking them while
  // this vector still grows could leave pointers to moved strings.
  std::vector<std::string> sources;
  for (const auto& r : rows) sources.push_back(file("r", r.rest));
  std::vector<Row> runs;
  // The same hex serves as the file before the run and as the file expected after it, so each row
  // also checks that reading changes nothing.
  for (size_t i = 0; i < std::size(rows); ++i)
    runs.push_back({sources[i].c_str(), rows[i].out, 0, rows[i].data, rows[i].data});
  expectRuns(runs);
}

// The elements follow one another with no count, so reading goes on to the end of the data. TRUE
// adds no bytes here, although the write answers True, and the array comes back with three
// elements instead of four.
TEST(KtlStream, ArraysGoAsTypedElements) {
  const std::string write = file("c",
                                 "VAR a = TArray(); a[0] = 1; a[1] = \"x\"; a[2] = TRUE; "
                                 "a[3] = 2.0;\nPrintLn(f.Write2(a));\n");
  const std::string read =
      file("r",
           "VAR b = TArray(); b[0] = 9; VAR r = f.Read2(b); PrintLn(r, \" \", b.Size);\n"
           "PrintLn(b[0], b[1], b[2]);\n"
           "r = f.Read2(b); PrintLn(r, \" \", b.Size, \" \", f.Write2(5));\n");
  // The old b[0] = 9 is replaced by the first element read. A second read at the end answers False
  // and leaves the array empty, and Write2 of a plain number answers False.
  expectRuns({{write.c_str(), "True\r\n", 0, nullptr, "0101000000060100000078030000000000000040"},
              {read.c_str(), "True 3\r\n1x2.0000\r\nFalse 0 False\r\n", 0,
               "0101000000060100000078030000000000000040", nullptr}});
}

// A record object goes as its record's bytes, and comes back into one.
TEST(KtlStream, RecordObjectsGoAsTheirRecords) {
  const char* fields = "VAR a = TArray(); a(0)=\"ID\"; a(1)=1; a(2)=4; a(3)=0; a(4)=0;\n";
  const std::string write = file("c", (std::string(fields) +
                                          "VAR h = TRecHandler(\"X\", a); h.rec.ID = 77;\n"
                                          "PrintLn(f.Write2(h));\n").c_str());
  const std::string read = file("r", (std::string(fields) +
                                         "VAR g = TRecHandler(\"X\", a); VAR r = f.Read2(g);\n"
                                         "PrintLn(r, \" \", g.rec.ID);\nr = f.Read2(g);\n"
                                         "PrintLn(r, \" \", g.rec.ID);\n").c_str());
  // The value 77 is 4d000000, four bytes with no type code in front. The second read finds no data
  // and answers False, but unlike an array the record keeps its old contents.
  expectRuns({{write.c_str(), "True\r\n", 0, nullptr, "4d000000"},
              {read.c_str(), "True 77\r\nFalse 77\r\n", 0, "4d000000", nullptr}});
}

// The typed "hello" takes 1 + 4 + 5 = 10 bytes. Copying 4 gives size 4, and after a rewind copying
// everything adds 10 to make 14. A number is refused as a source, while a stream copied into
// itself answers True.
TEST(KtlStream, CopyAndTheStreamPropertyShareStreams) {
  // The last copy leaves a at its end, so c has to go back to 0 before it reads the text. A stream
  // made from another one's Stream property has no name.
  expectRuns(
      {{"VAR a = TStream(); a.WriteVal(\"hello\"); a.SetPos(0);\n"
        "VAR b = TStream(); VAR r = b.Copy(a, 4); PrintLn(r, \" \", b.GetSize());\n"
        "a.SetPos(0); r = b.Copy(a); PrintLn(r, \" \", b.GetSize());\n"
        "PrintLn(b.Copy(5), \" \", b.Copy(b));\n"
        "VAR c = TStream(a.Stream); c.SetPos(0); VAR t; c.ReadVal(t); PrintLn(t, \" \", "
        "c.name);\n",
        "True 4\r\nTrue 14\r\nFalse True\r\nhello Undefined\r\n"}});
}

// Mode letters work in either case. Creating drops the old ffff, appending puts 02 after the
// existing ff, and a refused write on a stream opened for reading leaves the file at ff.
TEST(KtlStream, ModesAndFailures) {
  const std::vector<std::string> sources = {
      // The last letter wins: c creates and empties.
      file("rwC", "f.WriteVal(1);\n"),
      file("a", "f.Write(2, V_INTEGER, 1);\n"),
      // A stream error fails the method: no result, nothing written.
      file("r", "PrintLn(f.Write(2, V_INTEGER, 1));\n"),
      file("r", ""),
  };
  // The fourth row gives no file contents, so opening for reading has nothing to open and the
  // script ends with status 2, as it does for a wrong constructor argument.
  expectRuns({{sources[0].c_str(), "", 0, "ffff", "0101000000"},
              {sources[1].c_str(), "", 0, "ff", "ff02"},
              {sources[2].c_str(), "Undefined\r\n", 0, "ff", "ff"},
              {sources[3].c_str(),
               "@(1): ERROR 42: Ошибка выполнения Невозможно создать объект FileStream\n", 2},
              {"VAR s = TStream(5);\n",
               "@(1): ERROR 42: Ошибка выполнения Неправильно заданы параметры\n", 2}});
}

// Runs ktlrun directly on a script file instead of going through expectRuns. Any nonzero status
// will do, but the output has to name the reason.
TEST(KtlStream, WithoutAnEnvironmentNoStreamIsMade) {
  kttest::TempDir dir;
  const std::string path = dir.file("k.mac");
  kttest::writeFile(path, "VAR s = TStream();\n");
  std::string out;
  EXPECT_NE(kttest::runProgram({kttest::testBinDir() + "/ktlrun", path}, &out), 0);
  EXPECT_NE(out.find("KTCOM not supported"), std::string::npos) << out;
}

}  // namespace

namespace {

// Reading a mark into more variables than it has values still answers True and leaves the extra
// ones alone, so d stays 5. Another object or a number is not a mark and gives False. WriteByte
// keeps the low byte, so 258 is stored as 2, and the text "x" is stored as 0; the third ReadByte
// meets the end and z stays 3.
TEST(KtlStream, BytesAndMarkObjectsGoThroughStreams) {
  expectRuns({
      {"VAR m = CreateMarkObj(\"abc\", 7, BigInt(9));\nVAR a, b, c, d = 5;\n"
       "PrintLn(ReadMarkObj(m, a, b, c, d));\nPrintLn(a, \" \", b, \" \", c, \" \", d);\n"
       "PrintLn(ReadMarkObj(CreateObject(\"ktcomtest\", \"TTestObj\"), a), \" \", "
       "ReadMarkObj(5));\n",
       "True\r\nabc 7 9 5\r\nFalse False\r\n"},
      // An empty mark reads nothing and is still a mark.
      {"VAR a = 1; PrintLn(ReadMarkObj(CreateMarkObj(), a), \" \", a);\n", "True 1\r\n"},
      {"VAR s = TStream(); VAR w = s.Stream;\nPrintLn(WriteByte(w, 258));\nWriteByte(w, \"x\");\n"
       "s.SetPos(0);\nVAR x, y, z = 3;\nVAR r1 = ReadByte(w, x);\nVAR r2 = ReadByte(w, y);\n"
       "VAR r3 = ReadByte(w, z);\nPrintLn(r1, x, r2, y, r3, z, \" \", WriteByte(5, 1));\n",
       "True\r\nTrue2True0False3 False\r\n"},
      // A value with no typed form ends what can be read back.
      {"VAR a, b = 4, c = 5;\nPrintLn(ReadMarkObj(CreateMarkObj(1, TRUE, 2), a, b, c));\n"
       "PrintLn(a, b, c);\n",
       "True\r\n145\r\n"},
  });
}

}  // namespace

namespace {

const char kThreeLines[] = "6f6e650d0a74776f0d0a74687265650d0a";  // one, two, three

// Reading into an array with limit 2 stores two lines and leaves Str on the third, while reading
// into a plain variable leaves Str on the line just returned. Without a limit the read runs to the
// end: it answers False although the array holds all three lines. Writing an array skips elements
// that are not text and does not count them, so limit 2 over "x", 5, "y", "z" writes x and y. Each
// written line ends in 0d0a.
TEST(KtlStream, DocumentsReadAndWriteLines) {
  expectRuns({
      {"VAR d = TStreamDoc(\"{F}.bin\", \"r\");\nVAR a = TArray();\nVAR r = d.ReadLine(a, 2);\n"
       "PrintLn(r, \" \", a.Size, \" \", a[0], a[1], \" \", d.Str);\n",
       "True 2 onetwo three\r\n", 0, kThreeLines, kThreeLines},
      {"VAR d = TStreamDoc(\"{F}.bin\");\nVAR a = TArray();\nVAR r = d.ReadLine(a);\n"
       "PrintLn(r, \" \", a.Size, \" [\", d.Str, \"]\");\nVAR l = 5;\nr = d.ReadLine(l);\n"
       "PrintLn(r, \" \", l);\n",
       "False 3 []\r\nFalse 5\r\n", 0, kThreeLines, kThreeLines},
      {"VAR d = TStreamDoc(\"{F}.bin\");\nVAR l;\nd.ReadLine(l);\nPrintLn(l, \" \", d.Str);\n",
       "one one\r\n", 0, kThreeLines, kThreeLines},
      {"VAR w = TStreamDoc(\"{F}.bin\", \"c\");\nw.WriteLine(\"alpha\");\n"
       "VAR b = TArray(); b[0] = \"x\"; b[1] = 5; b[2] = \"y\"; b[3] = \"z\";\n"
       "w.WriteLine(b, 2);\nPrintLn(w.Flush());\n",
       "True\r\n", 0, nullptr, "616c7068610d0a780d0a790d0a"},
      {"VAR w = TStreamDoc(\"{F}.bin\", \"a\");\nw.WriteLine(\"four\");\n", "", 0, kThreeLines,
       "6f6e650d0a74776f0d0a74687265650d0a666f75720d0a"},
      {"VAR d = TStreamDoc(5);\n",
       "@(1): ERROR 42: Ошибка выполнения Неправильно заданы параметры\n", 2},
      {"VAR d = TStreamDoc(\"{F}.bin\", \"r\");\n",
       "@(1): ERROR 42: Ошибка выполнения Невозможно создать объект FileStream\n", 2},
  });
}

}  // namespace
