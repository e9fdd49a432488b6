// The piece table: shapes after scripted edits, reads that inline short
// file pieces, read-only refusals, and long random edits across spills
// checked against a plain string.
#include <random>
#include <string>
#include <vector>

#include "docfixture.h"

namespace {

// Runs edits through the piece table and looks at two things afterwards: the text, and the row of
// pieces it is made of. Inserted bytes are kept inline in the table, while untouched text stays as
// references into the file. A table that runs out of room is spilled to a swap file, unless the
// document's notify callback refuses. Tests either follow short scripts with a known table at the
// end or apply the same edits to a std::string and compare.
struct Step {
  char op;  // 'i' insert TEXT at AT, 'd' delete N at AT, 'r' read N at AT
  int32_t at;
  std::string text;
  int32_t n = 0;
};

struct ShapeCase {
  const char* name;
  std::string file;
  std::vector<Step> steps;
  std::string table, text;
};

class DocPieces : public DocTest {};

TEST_F(DocPieces, ScriptedEditsLeaveTheTableInItsShape) {
  // A cut inside a file piece yields two that still add up: F0:11 cut at 5 gives F0:5 and F5:6.
  // They join again once nothing lies between them, as 0 + 5 is where the second starts. Counts
  // past the end are cut short, so deleting 5 bytes at 4 of 6 removes 2.
  const std::vector<ShapeCase> cases = {
      {"unedited file", "hello world", {}, "F0:11 E", "hello world"},
      {"insert at 0 goes before the file piece", "hello", {{'i', 0, "ab"}}, "I2 F0:5 E", "abhello"},
      {"a second insert at the same place grows the same piece",
       "hello",
       {{'i', 0, "a"}, {'i', 1, "b"}},
       "I2 F0:5 E",
       "abhello"},
      {"insert inside a file piece: file, inline, file",
       "hello world",
       {{'i', 5, ","}},
       "F0:5 I1 F5:6 E",
       "hello, world"},
      {"deleting the inserted bytes merges the file pieces again",
       "hello world",
       {{'i', 5, ","}, {'d', 5, "", 1}},
       "F0:11 E",
       "hello world"},
      {"insert at the end", "abc", {{'i', 3, "de"}}, "F0:3 I2 E", "abcde"},
      {"delete at the start of a file piece moves its offset",
       "abcdef",
       {{'d', 0, "", 2}},
       "F2:4 E",
       "cdef"},
      {"delete the tail of a file piece", "abcdef", {{'d', 4, "", 5}}, "F0:4 E", "abcd"},
      {"delete inside a file piece splits it", "abcdef", {{'d', 2, "", 2}}, "F0:2 F4:2 E", "abef"},
      {"delete across an inline piece",
       "abcdefgh",
       {{'i', 4, "XY"}, {'d', 3, "", 4}},
       "F0:3 F5:3 E",
       "abcfgh"},
      {"delete everything", "abc", {{'i', 1, "Q"}, {'d', 0, "", 10}}, "E", ""},
      {"a read of a whole 5-byte piece makes it inline",
       "hello world",
       {{'i', 5, ","}, {'r', 0, "", 12}},
       "I12 E",
       "hello, world"},
      {"an 11-byte file piece stays a file piece",
       "0123456789A0123",
       {{'i', 11, "-"}, {'r', 0, "", 16}},
       "F0:11 I5 E",
       "0123456789A-0123"},
      {"the only piece, read first, stays", "short", {{'r', 0, "", 5}}, "F0:5 E", "short"},
      {"insert into an empty file", "", {{'i', 0, "x"}}, "I1 E", "x"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextDoc* doc = docOpen(make("f", c.file).c_str(), 0, 0, 0);
    ASSERT_NE(doc, nullptr);
    for (const Step& s : c.steps) {
      if (s.op == 'i') {
        ASSERT_EQ(insertAt(doc, s.at, s.text), 0);
      } else if (s.op == 'd') {
        ASSERT_EQ(deleteAt(doc, s.at, s.n), 0);
      } else {
        std::string buf(static_cast<size_t>(s.n), '\0');
        // Fewer bytes than asked is no failure, so only a negative answer stops the test.
        ASSERT_GE(docReadAt(doc, s.at, buf.data(), s.n), 0);
      }
    }
    // The table is compared before the text, because reading can turn short file pieces inline and
    // so change the shape under test.
    EXPECT_EQ(docTableText(doc), c.table);
    EXPECT_EQ(text(doc), c.text);
    // docFree answers how many documents are still open, so 0 also shows that no case left one
    // behind.
    EXPECT_EQ(docFree(doc), 0);
  }
}

TEST_F(DocPieces, PositionsAndCountsAtTheEdges) {
  TextDoc* doc = docOpen(make("e", "").c_str(), 0, 0, 0);
  ASSERT_NE(doc, nullptr);
  docSeek(doc, 7);
  // A seek beyond the end is cut to the length, which for an empty text is 0.
  EXPECT_EQ(docTell(doc), 0);
  char b[4];
  EXPECT_EQ(docRead(doc, b, 4), 0);
  docFree(doc);

  doc = docOpen(make("f", "abcdef").c_str(), 0, 0, 0);
  docSeek(doc, 100);
  EXPECT_EQ(docTell(doc), 6) << "beyond the end is the end";
  EXPECT_EQ(docRead(doc, b, 0), 0);
  EXPECT_EQ(docReadAt(doc, 4, b, 4), 2);
  EXPECT_EQ(docTell(doc), 6);
  int32_t gone = -1;
  docSeek(doc, 4);
  // Deletes from the current position, 4, and reports what really went: 2 of the 10 bytes asked
  // for.
  EXPECT_EQ(docStoreDelete(doc, 10, &gone), 0);
  EXPECT_EQ(gone, 2);
  docFree(doc);
}

TEST_F(DocPieces, NewAndReadOnlyDocuments) {
  const std::string missing = file("missing");
  EXPECT_EQ(docOpen(missing.c_str(), 0, 0, kDocReadOnly), nullptr);
  // Without kDocReadOnly a missing file is accepted as a new, empty document; the read-only open
  // above has nothing to show and fails.
  TextDoc* doc = docOpen(missing.c_str(), 0, 0, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(docTableText(doc), "E");
  EXPECT_TRUE(doc->flags & kDocNewFile);
  docFree(doc);

  doc = docOpen(make("ro", "fixed").c_str(), 0, 0, kDocReadOnly);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->tableCapacity, 12);
  // Edits of a read-only document answer -1 and leave both the text and the modified state alone.
  EXPECT_EQ(insertAt(doc, 1, "x"), -1);
  EXPECT_EQ(deleteAt(doc, 1, 1), -1);
  EXPECT_EQ(text(doc), "fixed");
  EXPECT_FALSE(docIsModified(doc));
  docFree(doc);
}

TEST_F(DocPieces, OpenDocumentsAreFoundAndNumbered) {
  const std::string name = make("same", "x");
  TextDoc* a = docOpen(name.c_str(), 0, 0, 0);
  TextDoc* b = docOpen(name.c_str(), 0, 0, 0);
  // With two documents on one file the lookup gives the one opened first, and the second only
  // after that one is freed.
  EXPECT_EQ(docFindOpen(name.c_str()), a);
  EXPECT_EQ(a->number, 1);
  EXPECT_EQ(b->number, 2);
  EXPECT_EQ(docNextNumber(), 3);
  EXPECT_EQ(docFree(a), 1);
  EXPECT_EQ(docNextNumber(), 1) << "the first number free again";
  EXPECT_EQ(docFindOpen(name.c_str()), b);
  EXPECT_EQ(docFree(b), 0);
  // The shared line buffer goes with the last open document, so a pointer into it must not be kept
  // past that.
  EXPECT_EQ(docLineBuf, nullptr);
}

// A full table spills the text to the swap file and the edit goes on; the
// text always equals the same edits made on a string.
TEST_F(DocPieces, RandomEditsAcrossSpillsMatchAString) {
  std::string model;
  for (int i = 0; i < 3000; ++i) model += static_cast<char>('a' + i % 26);
  TextDoc* doc = docOpen(make("big", model).c_str(), 0, 2048, 0);
  ASSERT_NE(doc, nullptr);
  std::mt19937 rng(7);
  int spills = 0;
  for (int step = 0; step < 1500; ++step) {
    // The + 1 lets a position be the very end of the text, where an insert appends and a delete or
    // read finds nothing.
    const int32_t at = static_cast<int32_t>(rng() % (model.size() + 1));
    // Noted before the edit so that a swap file opened during it shows. Later spills into a file
    // already open are not counted, so spills counts openings.
    const bool hadSwap = doc->swapFd >= 0;
    switch (rng() % 4) {
      case 0:
      case 1: {
        const std::string bytes(1 + rng() % 5, static_cast<char>('A' + step % 26));
        ASSERT_EQ(insertAt(doc, at, bytes), 0) << "step " << step;
        model.insert(static_cast<size_t>(at), bytes);
        break;
      }
      case 2: {
        const int32_t n = static_cast<int32_t>(rng() % 8);
        ASSERT_EQ(deleteAt(doc, at, n), 0) << "step " << step;
        // std::string::erase cuts a count that runs past the end, just as the document does, so
        // both sides stay equal near the end.
        model.erase(static_cast<size_t>(at), static_cast<size_t>(n));
        break;
      }
      default: {
        std::string buf(20, '\0');
        const int32_t n = docReadAt(doc, at, buf.data(), 20);
        ASSERT_EQ(buf.substr(0, static_cast<size_t>(n)), model.substr(static_cast<size_t>(at), 20));
      }
    }
    if (!hadSwap && doc->swapFd >= 0) ++spills;
    ASSERT_EQ(docLength(doc), static_cast<int32_t>(model.size())) << "step " << step;
  }
  EXPECT_GE(spills, 1);
  EXPECT_TRUE(doc->flags & kDocSwapped);
  EXPECT_EQ(text(doc), model);
  EXPECT_EQ(kttest::readFile(file("big")).size(), 3000u) << "the file is untouched until saved";
  ASSERT_EQ(docSave(doc, 0), 0);
  EXPECT_EQ(kttest::readFile(file("big")), model);
  // Once saved, the inline bytes are in the file too, and one piece covers it all.
  EXPECT_EQ(docTableText(doc), "F0:" + std::to_string(model.size()) + " E");
  docFree(doc);
}

// A table too small for a cut and no spill allowed: the insert fails and the
// text stays as it was.
TEST_F(DocPieces, AFullTableThatMayNotSpillRefusesTheEdit) {
  TextDoc* doc = docOpen(make("f", std::string(100, 'x')).c_str(), 0, 2048, 0);
  // An answer of 0 from notify forbids the spill, so a full table has to refuse the insert.
  doc->notify = [](TextDoc*, int, void*) { return 0; };
  int32_t at = 1;
  int ok = 0;
  while (insertAt(doc, at, "y") == 0) {
    // Steps over the new y and one x, so each insert cuts the file piece again and uses up the
    // table. After 100 inserts at is 201 but the text has only 200 bytes, so further ones land at
    // the end until no room is left.
    at += 2;
    ++ok;
  }
  EXPECT_GT(ok, 100);
  const std::string before = text(doc);
  EXPECT_EQ(static_cast<int>(before.size()), 100 + ok);
  EXPECT_EQ(deleteAt(doc, 0, 1), 0) << "a delete at a piece start needs no room";
  EXPECT_EQ(text(doc), before.substr(1));
  // Still -1, so the refused insert did not open a swap file.
  EXPECT_EQ(doc->swapFd, -1);
  docFree(doc);
}

// One insert larger than the table's room spills more than once on its way;
// each spill writes what the table holds and the insert ends with every
// byte in place.
TEST_F(DocPieces, AnInsertThatSpillsTwiceEnds) {
  for (const int32_t n : {2038, 4500, 9000}) {
    TextDoc* doc = docOpen(make("e", "").c_str(), 0, 2048, 0);
    ASSERT_NE(doc, nullptr);
    std::string model;
    for (int round = 0; round < 3; ++round) {
      // Each round has its own letter, so a chunk put in the wrong place or written twice changes
      // the text and not just its length.
      const std::string bytes(static_cast<size_t>(n), static_cast<char>('a' + round));
      ASSERT_EQ(insertAt(doc, static_cast<int32_t>(model.size()), bytes), 0) << n;
      model += bytes;
    }
    EXPECT_EQ(text(doc), model) << n;
    // A spill moves text into the swap file, not into the document's own, so the document still
    // counts as modified.
    EXPECT_TRUE(docIsModified(doc));
    ASSERT_EQ(docSave(doc, 0), 0);
    EXPECT_EQ(kttest::readFile(file("e")), model) << n;
    docFree(doc);
  }
}

}  // namespace
