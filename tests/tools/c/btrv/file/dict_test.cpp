// The dictionary manager over real dictionary files: descriptions compared
// field by field with what the Python writer put in, the cache against the
// dictionary list, the search of dictionary files, and the bad records
// that fail a load.
#include "btrv/dict/dict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appsvc/bapp.h"
#include "btrv/btrvthread.h"
#include "dictfixture.h"
#include "kttest.h"

namespace {

// Dictionaries hold their text in CP866, so expected comments are converted from the UTF-8 of this
// source before they are compared.
std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// "acct": four fields written out of number order (numbers compare as
// integers: 2 < 10 < 256 < 300), three segments of two keys, and a second
// structure whose records follow, so that each scan meets another file.
const char kAccounts[] = R"([
 {"id": 1, "name": "acct", "owner": "OWNER1", "typeOwner": 3, "comment": "Счета клиентов",
  "recLen": 46, "pageSize": 1024, "flags": 1, "maxVarLen": 100, "useBlob": 7,
  "fields": [
   {"id": 4, "number": 256, "name": "Rate", "type": 25, "size": 16, "width": 12, "scale": 6,
    "scrol": "\u0000", "comment": "Ставка"},
   {"id": 2, "number": 2, "name": "Number", "type": 7, "size": 10, "width": 10, "point": 10,
    "comment": "Номер счёта"},
   {"id": 5, "number": 300, "name": "Opened", "type": 9, "size": 4, "width": 10},
   {"id": 3, "number": 10, "name": "Balance", "type": 25, "size": 16, "width": 20, "point": 2}],
  "keys": [
   {"id": 12, "number": 3, "field": 3, "offset": 10, "size": 16, "flags": 65, "type": 8, "null": 32},
   {"id": 10, "number": 1, "field": 2, "offset": 0, "size": 10, "flags": 272, "type": 0},
   {"id": 11, "number": 2, "field": 5, "offset": 42, "size": 4, "flags": 256, "type": 3}]},
 {"id": 20, "name": "other", "comment": "x",
  "fields": [{"id": 21, "number": 1, "name": "Code", "type": 1, "size": 4}],
  "keys": [{"id": 22, "number": 1, "field": 21, "size": 4, "flags": 256, "type": 1}]},
 {"id": 30, "name": "broken",
  "fields": [{"id": 31, "number": 1, "name": "Code", "type": 1, "size": 4}],
  "keys": [{"id": 32, "number": 1, "field": 999, "size": 4, "flags": 256, "type": 1}]}
])";

// What a loaded field must look like. point is the value in normal mode and sqlPoint the one under
// bappSqlMode; the two differ for the fields of type 25.
struct FieldWant {
  const char* name;
  std::string comment;
  uint16_t type, size, offset, width, point, sqlPoint;
  uint8_t hidden;
};

// In order of field number, with each offset the sum of the sizes before it: 0, 10, 26, 42, and 42
// + 4 gives the record length 46. For Rate the scale 6 goes into the high byte above the point 0,
// which makes 0x600.
const FieldWant kFields[] = {
    {"Number", oem("Номер счёта"), 7, 10, 0, 10, 10, 10, 0},
    {"Balance", "", 25, 16, 10, 20, 0x402, 2, 0},
    {"Rate", oem("Ставка"), 25, 16, 26, 12, 0x600, 0, 1},
    {"Opened", "", 9, 4, 42, 10, 0, 0, 0},
};

struct SegmentWant {
  uint16_t field, keyNum, type, size, flags;
  uint8_t nullValue;
};

// field is an index into kFields, not an id: the ids 2, 5 and 3 become 0, 3 and 1. The bit 0x10 in
// 0x110 says that the key goes on, so the second segment still belongs to key 0. It lacks the bit,
// so the third one begins key 1.
const SegmentWant kSegments[] = {
    {0, 0, 0, 10, 0x110, 0},
    {3, 0, 3, 4, 0x100, 0},
    {1, 1, 8, 16, 0x41, 32},
};

class DictLoad : public DictFixture {
 protected:
  void SetUp() override {
    DictFixture::SetUp();
    path = pydict("bank.def", kAccounts);
    ASSERT_EQ(dictAddFile(path.c_str()), 0);
  }
  void TearDown() override {
    // The flag is global to the process and would otherwise carry over from the SQL mode test into
    // later ones.
    bappSqlMode = false;
    DictFixture::TearDown();
  }
  std::string path;
};

// Compares a description with the tables above. It returns void so that it can use ASSERT, which
// leaves this function but not the calling test.
void expectAccounts(const DictStruct* d, const std::string& dictName, bool sqlMode) {
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "acct");
  EXPECT_STREQ(d->owner, "OWNER1");
  EXPECT_EQ(d->comment, oem("Счета клиентов"));
  EXPECT_EQ(d->fileFlags, 1);
  EXPECT_EQ(d->ownerFlags, 3);
  EXPECT_EQ(d->varLen, 100);
  EXPECT_EQ(d->fixedLen, 46);
  // The source has useBlob 7; the description reduces it to 1.
  EXPECT_EQ(d->blob, 1);
  EXPECT_EQ(d->dictName, dictName);
  EXPECT_EQ(d->pageSize, 1024);
  // Asserted before the loop, which indexes the fields by the length of the expected table and
  // would run past a shorter array.
  ASSERT_EQ(d->fieldCount, std::size(kFields));
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const FieldWant& w = kFields[i];
    const DictField& f = d->fields[i];
    SCOPED_TRACE(w.name);
    EXPECT_STREQ(f.name, w.name);
    EXPECT_EQ(f.comment, w.comment);
    EXPECT_EQ(f.type, w.type);
    EXPECT_EQ(f.size, w.size);
    EXPECT_EQ(f.offset, w.offset);
    EXPECT_EQ(f.width, w.width);
    EXPECT_EQ(f.point, sqlMode ? w.sqlPoint : w.point);
    EXPECT_EQ(f.hidden, w.hidden);
  }
  ASSERT_EQ(d->segCount, std::size(kSegments));
  for (size_t i = 0; i < std::size(kSegments); ++i) {
    const SegmentWant& w = kSegments[i];
    const DictSegment s = d->segments[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.field, w.field);
    EXPECT_EQ(s.keyNum, w.keyNum);
    EXPECT_EQ(s.type, w.type);
    EXPECT_EQ(s.size, w.size);
    EXPECT_EQ(s.flags, w.flags);
    EXPECT_EQ(s.nullValue, w.nullValue);
    EXPECT_EQ(s.zero[0] | s.zero[1], 0);
  }
}

TEST_F(DictLoad, DescribesTheStructureAsTheWriterPutItIn) {
  HeldStruct held(dictFindStruct("acct", 0));
  expectAccounts(held.desc, path, false);
}

TEST_F(DictLoad, SqlModeLeavesTheNumericPointAlone) {
  // Set before the structure is requested, so that the description is loaded in this mode.
  bappSqlMode = true;
  HeldStruct held(dictFindStruct("acct", 0));
  expectAccounts(held.desc, path, true);
}

TEST_F(DictLoad, HeaderOnlyIsNeverCachedButACachedFullOneAnswersIt) {
  DictStruct* a = dictFindStruct("acct", kDictHeaderOnly);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->fieldCount, 0);
  EXPECT_EQ(a->segCount, 0);
  EXPECT_EQ(a->fields, nullptr);
  EXPECT_STREQ(a->owner, "OWNER1");
  // A header-only description has no usable record length: it is 0 although the dictionary source
  // gives 46.
  EXPECT_EQ(a->fixedLen, 0);
  DictStruct* b = dictFindStruct("acct", kDictHeaderOnly);
  // Two requests give two separate objects, so each has to be freed by its caller.
  EXPECT_NE(a, b);
  dictFreeStruct(a);
  dictFreeStruct(b);
  DictStruct* full = dictFindStruct("acct", 0);
  // Once the full description is in the cache, the same request returns that object, fields
  // included. Callers cannot assume that the flag gives them a description without fields.
  DictStruct* header = dictFindStruct("acct", kDictHeaderOnly);
  EXPECT_EQ(header, full);
  EXPECT_EQ(header->fieldCount, 4);
  // Given back as a header-only one would be: the cache keeps it.
  dictFreeStruct(header);
  dictPurge();
  // Neither the free nor the purge may take the description away while full still refers to it.
  EXPECT_EQ(full->fieldCount, 4);
  dictReleaseStruct(&full);
  EXPECT_EQ(full, nullptr);
}

TEST_F(DictLoad, CacheCountsReferencesAndPurgeFreesTheUnused) {
  DictStruct* a = dictFindStruct("acct", 0);
  // The directory part is dropped with either kind of slash, so all three names lead to one cached
  // object with three references.
  DictStruct* b = dictFindStruct("/some/dir/acct", 0);
  DictStruct* c = dictFindStruct("c:\\some\\dir\\acct", 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  dictReleaseStruct(&b);
  dictReleaseStruct(&c);
  dictPurge();
  // One reference is left: the description stays.
  DictStruct* again = dictFindStruct("acct", 0);
  EXPECT_EQ(again, a);
  dictReleaseStruct(&again);
  dictReleaseStruct(&a);
  dictReleaseStruct(&a);  // never below 0, the pointer already cleared
  dictPurge();
  // Nothing referred to the description at the purge, so this request has to load it from the
  // dictionary again, with the same result.
  HeldStruct reread(dictFindStruct("acct", 0));
  expectAccounts(reread.desc, path, false);
}

TEST_F(DictLoad, ScansStopAtTheNextFileAndABadSegmentFailsTheLoad) {
  HeldStruct other(dictFindStruct("other", 0));
  ASSERT_NE(other.desc, nullptr);
  // "other" lies between two structures with fields and keys of their own. A scan that ran on
  // would count those of "broken" as well and make the record longer than 4.
  EXPECT_EQ(other.desc->fieldCount, 1);
  EXPECT_EQ(other.desc->segCount, 1);
  EXPECT_EQ(other.desc->fixedLen, 4);
  // Its one segment names the field 999, which does not exist. The whole load fails instead of
  // giving a description without that key.
  EXPECT_EQ(dictFindStruct("broken", 0), nullptr);
  // The header alone reads no segment.
  DictStruct* header = dictFindStruct("broken", kDictHeaderOnly);
  ASSERT_NE(header, nullptr);
  dictFreeStruct(header);
  EXPECT_EQ(dictFindStruct("missing", 0), nullptr);
  EXPECT_EQ(dictFindStruct("", 0), nullptr);
  EXPECT_EQ(dictFindStruct(nullptr, 0), nullptr);
  // Names are compared as written, cut to 13 characters.
  EXPECT_EQ(dictFindStruct("ACCT", 0), nullptr);
}

// Two dictionaries that both hold "acct", told apart by their comments.
class DictList : public DictFixture {
 protected:
  void SetUp() override {
    DictFixture::SetUp();
    // The structures are alike except for the comment, which shows which dictionary answered.
    a = mkdict("A.def", "struct acct comment=A\nfield Code LONG 4\n");
    b = mkdict("B.def", "struct acct comment=B\nfield Code LONG 4\n");
  }
  std::string a, b;
};

TEST_F(DictList, TheEarlierEntryWinsAndTheCacheFollowsTheList) {
  dictSetPath((a + ";" + b).c_str());
  DictStruct* first = dictFindStruct("acct", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->comment, "A");
  EXPECT_EQ(first->dictName, a);
  // Released but not purged, so A's description stays in the cache without a reference. The next
  // step depends on that.
  dictReleaseStruct(&first);
  // B first now, but A's cached description still answers: A is listed.
  dictSetPath((b + ";" + a).c_str());
  DictStruct* cached = dictFindStruct("acct", 0);
  ASSERT_NE(cached, nullptr);
  EXPECT_STREQ(cached->comment, "A");
  // A left the list: its description is not given, B is read.
  dictSetPath(b.c_str());
  DictStruct* fromB = dictFindStruct("acct", 0);
  ASSERT_NE(fromB, nullptr);
  // cached is still held here, so its memory cannot have been reused and different pointers do
  // mean different descriptions.
  EXPECT_NE(fromB, cached);
  EXPECT_STREQ(fromB->comment, "B");
  dictReleaseStruct(&fromB);
  dictReleaseStruct(&cached);
}

TEST_F(DictList, AMissingDictionaryIsSkippedWithStatus12) {
  const std::string missing = dir.file("nowhere");
  dictSetPath(missing.c_str());
  EXPECT_EQ(dictFindStruct("acct", 0), nullptr);
  // A dictionary that cannot be opened leaves the status of the failed open, 12 for operation 0,
  // together with its name. The search still goes on to the next entry, as the list with b shows.
  EXPECT_EQ(btrvStatus()->lastStatus, 12);
  EXPECT_EQ(btrvStatus()->lastOp, 0);
  EXPECT_STREQ(btrvLastFileName(), missing.c_str());
  dictSetPath((missing + ";" + b).c_str());
  HeldStruct found(dictFindStruct("acct", 0));
  ASSERT_NE(found.desc, nullptr);
  EXPECT_STREQ(found.desc->comment, "B");
}

TEST_F(DictList, DictionariesAreSearchedAlongTheDirectoriesInAnyCase) {
  kttest::TempDir other;
  const std::string upper = other.file("BANK.DEF");
  ASSERT_EQ(std::rename(b.c_str(), upper.c_str()), 0);
  // The first directory does not exist and must not stop the search. The second holds BANK.DEF,
  // which the entry "bank" finds after the extension is added, whatever the case.
  ASSERT_EQ(dictSetDirs((dir.file("none") + ";" + other.path()).c_str()), 0);
  // Exact in the current directory first, then along the list.
  dictSetPath("bank");
  HeldStruct found(dictFindStruct("acct", 0));
  ASSERT_NE(found.desc, nullptr);
  EXPECT_STREQ(found.desc->comment, "B");
  // The name recorded is the one the search put together, in lower case, and not the spelling on
  // disk.
  EXPECT_EQ(found.desc->dictName, other.file("bank.def"));
  // Found through a directory, it is cached under the found name, which the
  // entry "bank" is not: the next request reads the file again.
  HeldStruct again(dictFindStruct("acct", 0));
  EXPECT_NE(again.desc, found.desc);
}

TEST_F(DictList, ListsKeepOrderSkipDuplicatesAndCompareWithoutCase) {
  struct Step {
    int (*op)(const char*);
    const char* name;
    int want;
  };
  dictSetPath(";one;;Two;ONE;three;");
  char path[64];
  // Empty entries and the second "one" are dropped, the first spelling stays, and each entry ends
  // in a semicolon: 4 + 4 + 6 = 14 characters, not counting the terminator.
  ASSERT_EQ(dictGetPath(path, sizeof path), 14u);
  EXPECT_STREQ(path, "one;Two;three;");
  // The steps build on each other. 0 means done or present, 1 already there when adding and not
  // there otherwise, -1 an empty or null name. They leave "one;three;four;".
  const Step steps[] = {
      {dictAddFile, "one", 1},    {dictAddFile, "TWO", 1},       {dictAddFile, "four", 0},
      {dictAddFile, "", -1},      {dictAddFile, nullptr, -1},    {dictHasFile, "THREE", 0},
      {dictHasFile, "five", 1},   {dictHasFile, "", -1},         {dictRemoveFile, "two", 0},
      {dictRemoveFile, "two", 1}, {dictRemoveFile, nullptr, -1},
  };
  for (const Step& s : steps) EXPECT_EQ(s.op(s.name), s.want) << (s.name ? s.name : "null");
  EXPECT_EQ(dictGetPath(nullptr, 0), 15u);
  // 15 characters need 16 bytes with the terminator. A buffer of 15 is left as it was, and the
  // length returned tells the caller how much room to provide.
  char small[15] = "untouched";
  EXPECT_EQ(dictGetPath(small, sizeof small), 15u);
  EXPECT_STREQ(small, "untouched");
  char room[16];
  EXPECT_EQ(dictGetPath(room, sizeof room), 15u);
  EXPECT_STREQ(room, "one;three;four;");
  dictSetPath("");
  EXPECT_EQ(dictGetPath(room, sizeof room), 0u);
}

TEST_F(DictList, ADirectoryListOver259CharactersIsRefusedWhole) {
  kttest::TempDir other;
  ASSERT_EQ(std::rename(b.c_str(), other.file("bank.def").c_str()), 0);
  ASSERT_EQ(dictSetDirs(other.path().c_str()), 0);
  // The longest list allowed. One character more is refused and the old directory still serves;
  // the list itself is accepted and replaces it, so "bank" is no longer found.
  const std::string longest(kDictDirsMax, 'x');
  EXPECT_EQ(dictSetDirs((longest + "y").c_str()), -1);
  dictSetPath("bank");
  HeldStruct found(dictFindStruct("acct", 0));
  EXPECT_NE(found.desc, nullptr) << "the list before stays";
  EXPECT_EQ(dictSetDirs(longest.c_str()), 0);
  dictSetPath("bank");
  EXPECT_EQ(dictFindStruct("acct", 0), nullptr);
}

// Runs without the fixture because it needs the manager not yet started. Until dictInit() the
// calls fail with -1, 0 or null.
TEST(DictManager, LifeWithoutAndWithReferences) {
  EXPECT_EQ(dictDone(), -1);
  EXPECT_EQ(dictAddFile("x"), -1);
  EXPECT_EQ(dictGetPath(nullptr, 0), 0u);
  EXPECT_EQ(dictSetDirs("x"), -1);
  EXPECT_EQ(dictFindStruct("acct", 0), nullptr);
  const intptr_t manager = dictInit();
  EXPECT_NE(manager, 0);
  // A further init returns the number of references, here 2. The first dictDone() takes one back,
  // gives 0 and keeps the list; the second frees the manager and gives 1, after which calls fail
  // again.
  EXPECT_EQ(dictInit(), 2);
  EXPECT_EQ(dictAddFile("x"), 0);
  EXPECT_EQ(dictDone(), 0);
  EXPECT_EQ(dictHasFile("x"), 0);
  EXPECT_EQ(dictDone(), 1);
  EXPECT_EQ(dictHasFile("x"), -1);
}

}  // namespace
