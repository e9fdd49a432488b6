// The native pictures: the stored forms byte for byte as Python's struct
// and zlib read them, round trips through buffers, damaged headers, files
// and the list's positions.
#include "ktl/media/ktimage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kttest.h"
#include "ui/tools/toolsini.h"

namespace {

// The buffer is exactly byteSize(false) long, header and data together, so storeToBuffer has to
// write no more than byteSize promises. A failed store is reported but the vector is still
// returned.
std::vector<uint8_t> stored(CKTImageBase& image) {
  std::vector<uint8_t> b(size_t(image.byteSize(false)));
  EXPECT_EQ(image.storeToBuffer(b.data(), false), 0);
  return b;
}

// The four bytes of a stamp word.
std::vector<int> bytesOf(uint32_t word) {
  uint8_t b[4];
  // The bytes come in memory order, so index 0 is the lowest byte of the word on a little-endian
  // machine. They are returned as int so that they compare with plain number lists and print as
  // numbers.
  std::memcpy(b, &word, 4);
  return {b[0], b[1], b[2], b[3]};
}

// What Python's struct and zlib read from the bytes.
std::string pythonReads(const std::vector<uint8_t>& bytes, const char* program) {
  // The directory has to live until the program has ended, because Python opens the file by its
  // path.
  kttest::TempDir dir;
  const std::string path = dir.file("b.bin");
  kttest::writeFile(path, std::string(bytes.begin(), bytes.end()));
  std::string out;
  EXPECT_EQ(kttest::runProgram({KT_PYTHON, "-c", program, path}, &out), 0) << out;
  return out;
}

// The picture takes its name from the last part of the path. The directory goes out of scope on
// return, so the picture must hold its own copy of the data.
CKTImage picture(const char* name, const std::string& data) {
  CKTImage p;
  kttest::TempDir dir;
  const std::string path = dir.file(name);
  kttest::writeFile(path, data);
  EXPECT_EQ(p.loadFromFile(path.c_str()), 0);
  return p;
}

TEST(KtImage, StoredPictureIsReadByStructAndZlib) {
  CKTImage p = picture("scan.bmp", "hello");
  const std::vector<uint8_t> b = stored(p);
  // 300 header bytes plus the 5 of "hello". The name field runs from 12 to 272 and is zero after
  // the name. The checksum at 296 covers the data alone, not the header.
  ASSERT_EQ(b.size(), 305u);
  EXPECT_EQ(pythonReads(b,
                        "import struct,sys,zlib\n"
                        "b=open(sys.argv[1],'rb').read()\n"
                        "f,k,h,n=struct.unpack('<IhHi',b[:12])\n"
                        "name=b[12:272].split(b'\\0')[0]\n"
                        "rest=b[12+len(name):272]\n"
                        "d,t=struct.unpack('<BBHBBBB',b[288:296]),b[296:300]\n"
                        "print(f,k,h,n,name,rest==bytes(len(rest)),"
                        "struct.unpack('<I',t)[0]==zlib.crc32(b[300:]),b[300:])\n"),
            "1 100 300 5 b'scan.bmp' True True b'hello'\n");
}

TEST(KtImage, StampsAreTheFileTimesInUtcAndTheLoadTimeWithoutHundredths) {
  kttest::TempDir dir;
  const std::string path = dir.file("a.bmp");
  kttest::writeFile(path, "x");
  // The first entry is the access time, the second the modification time. 370000000 ns are 37
  // hundredths of a second.
  struct timespec times[2] = {{0, 0}, {1709629622, 370000000}};  // 2024-03-05 09:07:02.37 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  CKTImage p;
  ASSERT_EQ(p.loadFromFile(path.c_str()), 0);
  // A date word holds day, month, then the year in two bytes, low byte first: 2024 gives 232 and
  // 7, since 7 * 256 + 232 = 2024.
  EXPECT_EQ(bytesOf(p.modified().date), std::vector<int>({5, 3, 2024 & 255, 2024 >> 8}));
  // A time word runs from small to large: hundredths, seconds, minutes, hours.
  EXPECT_EQ(bytesOf(p.modified().time), std::vector<int>({37, 2, 7, 9}));
  EXPECT_EQ(bytesOf(p.loaded().time)[0], 0);
  // The creation date depends on the file system, so the test asks only that it is set.
  EXPECT_NE(p.created().date, 0u);
}

TEST(KtImage, BufferRoundTripKeepsEverything) {
  // The data starts with a zero byte, so the length 4 is given explicitly; without it the string
  // would end at once and be empty.
  CKTImage p = picture("round.bmp", std::string("\0\1\2\3", 4));
  const std::vector<uint8_t> b = stored(p);
  CKTImage q;
  int32_t used = 0;
  ASSERT_EQ(q.loadFromBufferEx(b.data(), int32_t(b.size()), false, &used), 0);
  // The bytes consumed are the 300 of the header and the 4 of data.
  EXPECT_EQ(used, 304);
  EXPECT_EQ(q.name(), "round.bmp");
  EXPECT_EQ(q.crc(), p.crc());
  EXPECT_EQ(q.created().date, p.created().date);
  EXPECT_EQ(q.modified().time, p.modified().time);
  EXPECT_EQ(q.loaded().date, p.loaded().date);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(q.data()), 4), std::string("\0\1\2\3", 4));
  EXPECT_EQ(q.byteSize(false), 304);
  // Data only keeps the name.
  CKTImage r = picture("other.bmp", "zz");
  // The source still has its full header. With the data-only flag, the four bytes replace "zz" but
  // the header's name "round.bmp" is not taken. The pointer for the used size may be null.
  ASSERT_EQ(r.loadFromBufferEx(b.data(), int32_t(b.size()), true, nullptr), 0);
  EXPECT_EQ(r.name(), "other.bmp");
  EXPECT_EQ(r.dataSize(), 4);
  // A picture without data stores its header alone.
  CKTImage empty;
  EXPECT_EQ(stored(empty).size(), 300u);
  std::vector<uint8_t> none(4);
  // Storing data only needs data: the buffer here is valid, so the -1 comes from the empty
  // picture. The next call gets -1 for the null buffer.
  EXPECT_EQ(empty.storeToBuffer(none.data(), true), -1);
  EXPECT_EQ(empty.storeToBuffer(nullptr, false), -1);
}

TEST(KtImage, DamagedHeadersLeaveThePictureAsItWas) {
  CKTImage good = picture("good.bmp", "hello");
  const std::vector<uint8_t> b = stored(good);
  // Each case overwrites bytes at an offset of a good 305-byte form and passes its own size. The
  // fields are the kind at 4, the header size at 6 and the data size at 8. The first size reads as
  // 2000000000, the second as -1, and the third is one byte too many, as 300 + 6 exceeds 305.
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    int32_t size;
  } cases[] = {
      {"huge data size", 8, {0x00, 0x94, 0x35, 0x77}, 305},
      {"negative data size", 8, {0xff, 0xff, 0xff, 0xff}, 305},
      {"data past the bytes", 8, {6, 0, 0, 0}, 305},
      {"header size 16", 6, {16, 0}, 305},
      {"kind of a list", 4, {200, 0}, 305},
      {"short body", 0, {}, 304},
      {"shorter than a header", 0, {}, 299},
      {"no size", 0, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = b;
    // Cases without bytes leave the form intact, so only the size passed in is wrong.
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + std::ptrdiff_t(c.offset));
    // A new picture for each case keeps one failure from spoiling the next. Its name and its 4
    // bytes differ from those of the damaged form, so a partial load would show.
    CKTImage p = picture("kept.bmp", "kept");
    EXPECT_EQ(p.loadFromBuffer(bad.data(), c.size), -3) << c.what;
    EXPECT_EQ(p.name(), "kept.bmp") << c.what;
    EXPECT_EQ(p.dataSize(), 4) << c.what;
  }
  CKTImage p;
  // A null buffer has its own code, -1, apart from the -3 for bad contents.
  EXPECT_EQ(p.loadFromBuffer(nullptr, 300), -1);
}

TEST(KtImage, DataLargerThanTheLimitIsRefused) {
  const int32_t before = toolsSettings().maxPictureSize;
  toolsSettings().maxPictureSize = 1024;
  CKTImage big;
  const std::vector<uint8_t> bytes(1025, 7);
  // setFromMemory takes 1025 bytes although the limit is 1024, which lets the test build a
  // well-formed picture that only the load refuses.
  ASSERT_EQ(big.setFromMemory(1025, bytes.data()), 0);
  const std::vector<uint8_t> b = stored(big);
  CKTImage p;
  EXPECT_EQ(p.loadFromBuffer(b.data(), int32_t(b.size())), -3);
  EXPECT_FALSE(CKTImage::sizeAllowed(1025, false));
  // The limit itself is allowed, one byte more is not, and neither is an empty picture.
  EXPECT_TRUE(CKTImage::sizeAllowed(1024, false));
  EXPECT_FALSE(CKTImage::sizeAllowed(0, false));
  // The settings are shared by the whole process, so later tests would otherwise run with the
  // limit of 1024.
  toolsSettings().maxPictureSize = before;
}

TEST(KtImage, FileLoadCodes) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("empty.bmp"), "");
  CKTImage p = picture("kept.bmp", "kept");
  // An empty path and an empty file both give -1, while a file that cannot be opened gives the
  // system's positive errno value. After all three the old picture is still there.
  EXPECT_EQ(p.loadFromFile(""), -1);
  EXPECT_EQ(p.loadFromFile(dir.file("empty.bmp").c_str()), -1);
  EXPECT_EQ(p.loadFromFile(dir.file("absent.bmp").c_str()), ENOENT);
  EXPECT_EQ(p.name(), "kept.bmp");
  EXPECT_EQ(CKTImage::fileSize(dir.file("absent.bmp").c_str()), 0);
}

TEST(KtImage, SaveTargetsTakeThePicturesNameWhenTheyLackOne) {
  kttest::TempDir dir;
  CKTImage p = picture("scan.bmp", "pixels");
  const std::string out = dir.file("out");
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  // A last part without an extension counts as missing and is replaced by the picture's name. That
  // holds even for the existing directory "out" given without a slash, so its file lands beside
  // the directory, not in it. A backslash separates like a slash.
  struct Case {
    std::string target, written;
  } cases[] = {
      {out + "/", out + "/scan.bmp"},
      {out + "/noext", out + "/scan.bmp"},
      {out, dir.file("scan.bmp")},
      {out + "/named.png", out + "/named.png"},
      {out + "\\back.bmp", out + "/back.bmp"},
  };
  // The first two cases write the same file, so it is removed before each save; otherwise the
  // second could pass on what the first left.
  for (const Case& c : cases) {
    ::unlink(c.written.c_str());
    EXPECT_EQ(p.saveToFile(c.target.c_str()), 0) << c.target;
    EXPECT_EQ(kttest::readFile(c.written), "pixels") << c.target;
  }
  CKTImage none;
  // The target is checked before the data: this picture has no data either, yet a null target
  // gives -1, and only a usable target gives -2.
  EXPECT_EQ(none.saveToFile(nullptr), -1);
  EXPECT_EQ(none.saveToFile((out + "/x.bmp").c_str()), -2);
  // Missing directories are not created; the errno value comes back.
  EXPECT_EQ(p.saveToFile(dir.file("missing/x.bmp").c_str()), ENOENT);
}

TEST(KtImage, SnapshotIsNamedByItsTime) {
  CKTImage p;
  EXPECT_EQ(p.setFromMemory(0, "x"), -1);
  EXPECT_EQ(p.setFromMemory(3, nullptr), -1);
  ASSERT_EQ(p.setFromMemory(3, "abc"), 0);
  const std::vector<int> d = bytesOf(p.created().date), t = bytesOf(p.created().time);
  char want[40];
  // The year is put together from its two bytes, 232 | 7 << 8 = 2024, and the hundredths in t[0]
  // are left out. A snapshot of 2024-03-05 09:07:02 would be IMG_20240305_090702.bmp.
  std::snprintf(want, sizeof want, "IMG_%04d%02d%02d_%02d%02d%02d.bmp", d[2] | d[3] << 8, d[1],
                d[0], t[3], t[2], t[1]);
  EXPECT_EQ(p.name(), want);
  EXPECT_EQ(p.created().time, p.loaded().time);
  EXPECT_TRUE(p.changed());
}

TEST(KtImage, CopyTakesDataAndOptionallyTheRest) {
  CKTImage from = picture("from.bmp", "data");
  CKTImage to = picture("to.bmp", "old");
  // With true only the data is copied: the size goes from 3 to 4 while the name stays.
  EXPECT_TRUE(to.copyFrom(from, true));
  EXPECT_EQ(to.name(), "to.bmp");
  EXPECT_EQ(to.dataSize(), 4);
  EXPECT_TRUE(to.copyFrom(from, false));
  EXPECT_EQ(to.name(), "from.bmp");
  CKTImage empty;
  // A copy from an empty picture answers false but still clears the target, both data and name, so
  // false does not mean unchanged.
  EXPECT_FALSE(to.copyFrom(empty, false));
  EXPECT_FALSE(to.hasData());
  EXPECT_EQ(to.name(), "");
}

std::vector<uint8_t> storedList(const std::vector<std::string>& datas, int32_t current) {
  CKTImageList list;
  for (size_t i = 0; i < datas.size(); ++i) {
    auto* p = new CKTImage();
    p->setFromMemory(int32_t(datas[i].size()), datas[i].data());
    // The true hands the picture over to the list, so nothing here deletes it.
    list.add(p, true);
  }
  // This has to follow the adds, because each add makes the new item the current one.
  list.setCurrent(current);
  return stored(list);
}

TEST(KtImage, StoredListIsTheHeaderAndEachPicture) {
  const std::vector<uint8_t> b = storedList({"a", "bb", "ccc"}, 1);
  // The list header takes 16 bytes, and each picture follows in its full form of 300 bytes plus
  // data. The total in the header, 906 = 301 + 302 + 303, leaves out the header's own 16.
  ASSERT_EQ(b.size(), 16u + 301 + 302 + 303);
  EXPECT_EQ(pythonReads(b,
                        "import struct,sys\n"
                        "b=open(sys.argv[1],'rb').read()\n"
                        "f,k,h,n,c,t=struct.unpack('<IhHHhI',b[:16])\n"
                        "at=16;sizes=[]\n"
                        "for i in range(n):\n"
                        "  d=struct.unpack('<i',b[at+8:at+12])[0];sizes.append(d);at+=300+d\n"
                        "print(f,k,h,n,c,t,sizes,at==len(b))\n"),
            "1 200 16 3 1 906 [1, 2, 3] True\n");
  CKTImageList back;
  ASSERT_EQ(back.loadFromBuffer(b.data(), int32_t(b.size())), 0);
  EXPECT_EQ(back.count(), 3);
  EXPECT_EQ(back.current(), 1);
  EXPECT_EQ(back.itemAt(2)->dataSize(), 3);
  EXPECT_EQ(back.byteSize(false), int32_t(b.size()));
}

TEST(KtImage, ListLoadChecksEverySizeFirst) {
  const std::vector<uint8_t> b = storedList({"a", "bb"}, 0);
  // Works on a copy, so every case starts from the same good list.
  auto patch = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> c = b;
    std::memcpy(c.data() + at, bytes.data(), bytes.size());
    return c;
  };
  // The good list has a total of 301 + 302 = 603 at offset 12; 0x0202 is 514 and so too short. The
  // count is at 8. The second picture starts at 16 + 301, and its data size, 8 bytes further on,
  // becomes 255 instead of 2.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t size;
  } cases[] = {
      {"total past the bytes", patch(12, {0xff, 0xff, 0xff, 0x7f}), int32_t(b.size())},
      {"total short of the pictures", patch(12, {0x02, 0x02, 0, 0}), int32_t(b.size())},
      {"count past the limit", patch(8, {51, 0}), int32_t(b.size())},
      {"one picture too many", patch(8, {3, 0}), int32_t(b.size())},
      {"second picture's size", patch(16 + 301 + 8, {0xff, 0, 0, 0}), int32_t(b.size())},
      {"header size", patch(6, {17, 0}), int32_t(b.size())},
      {"short body", b, int32_t(b.size()) - 1},
      {"shorter than the header", b, 15},
  };
  for (const Case& c : cases) {
    CKTImageList list;
    auto* kept = new CKTImage();
    kept->setFromMemory(1, "k");
    list.add(kept, true);
    EXPECT_EQ(list.loadFromBuffer(c.bytes.data(), c.size), -4) << c.what;
    EXPECT_EQ(list.count(), 1) << c.what;
    // The pointer itself must be unchanged: a refused load may not replace the old item even by an
    // equal one.
    EXPECT_EQ(list.itemAt(0), kept) << c.what;
  }
}

TEST(KtImage, StoredCurrentIndexThatNamesNoItem) {
  std::vector<uint8_t> b = storedList({"a", "b"}, 1);
  // Byte 10 is the low byte of the stored current index. An index of 9 in a list of two still
  // loads and falls back to the first item; in an empty list it becomes -1.
  b[10] = 9;
  CKTImageList list;
  ASSERT_EQ(list.loadFromBuffer(b.data(), int32_t(b.size())), 0);
  EXPECT_EQ(list.current(), 0);
  std::vector<uint8_t> empty = storedList({}, -1);
  empty[10] = 3;
  ASSERT_EQ(list.loadFromBuffer(empty.data(), int32_t(empty.size())), 0);
  EXPECT_EQ(list.current(), -1);
}

TEST(KtImage, ListPositions) {
  CKTImageList list;
  std::vector<CKTImage*> items;
  for (int i = 0; i < 4; ++i) {
    items.push_back(new CKTImage());
    list.add(items.back(), true);
  }
  EXPECT_EQ(list.current(), 3);
  EXPECT_TRUE(list.removeAt(-1));  // the last: the new last is current
  EXPECT_EQ(list.current(), 2);
  EXPECT_TRUE(list.goTo(1));
  EXPECT_TRUE(list.removeAt(1));  // the next item takes its place
  EXPECT_EQ(list.current(), 1);
  EXPECT_EQ(list.itemAt(-1), items[2]);
  // The item before the current one goes, so the index drops from 1 to 0 and still names items[2],
  // now the only item.
  EXPECT_TRUE(list.removeAt(0));
  EXPECT_EQ(list.current(), 0);
  // Positions past the end are refused and leave the current index alone.
  EXPECT_FALSE(list.removeAt(1));
  EXPECT_FALSE(list.goTo(5));
  EXPECT_EQ(list.current(), 0);
  EXPECT_FALSE(list.goTo(-1));
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.setCurrent(-1), 0);
  EXPECT_TRUE(list.removeAt(0));
  EXPECT_EQ(list.current(), -1);
  EXPECT_FALSE(list.removeAt(-1));
  EXPECT_FALSE(list.goTo(0));
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.current(), -1);
  // Inserting in front and before an item.
  auto* a = new CKTImage();
  auto* b = new CKTImage();
  auto* c = new CKTImage();
  // A negative position inserts in front. The order then grows to a; b, a; b, a, c; and with the
  // new picture at 2 to b, a, new, c, with the new one current.
  EXPECT_TRUE(list.insertAt(a, true, -5));
  EXPECT_TRUE(list.insertAt(b, true, 0));
  EXPECT_TRUE(list.add(c, true));
  EXPECT_TRUE(list.insertAt(new CKTImage(), true, 2));
  EXPECT_EQ(list.current(), 2);
  EXPECT_FALSE(list.insertAt(a, true, 4));
  EXPECT_EQ(list.itemAt(0), b);
  EXPECT_EQ(list.itemAt(3), c);
  // The refused insert moved nothing: current is still 2, so the one before it is a at index 1.
  EXPECT_EQ(list.prev(), a);
  EXPECT_EQ(list.last(), c);
}

TEST(KtImage, ListsLeaveAPictureDestroyedElsewhere) {
  CKTImageList list;
  auto* own = new CKTImage();
  auto* borrowed = new CKTImage();
  list.add(own, true);
  list.add(borrowed, false);
  list.add(new CKTImage(), true);
  list.goTo(2);
  // Deleting the borrowed picture takes its entry out of the list. It stood before the current
  // item, so current moves from 2 to 1 and keeps naming the same picture.
  delete borrowed;
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.current(), 1);
  EXPECT_EQ(list.itemAt(0), own);
  std::vector<uint8_t> b(size_t(list.byteSize(false)));
  EXPECT_EQ(list.storeToBuffer(b.data(), false), 0);
  // Two pictures without data are stored as two bare headers of 300 bytes.
  EXPECT_EQ(b.size(), 16u + 600);
}

TEST(KtImage, LimitsKeepTheirRanges) {
  // The whole settings object is copied, so the single assignment at the end undoes every change.
  const ToolsSettings saved = toolsSettings();
  toolsSettings().maxPictureSize = kToolsDefaultPictureSize;
  toolsSettings().maxPictureCount = kToolsDefaultPictureCount;
  // The setters return the former value. The third call still gets 500, which shows that 3001 and
  // 0 were refused; 3000 is then taken, and 3000 * 1024 = 3072000 bytes.
  EXPECT_EQ(imageSetMaxSizeKb(3001), 500);
  EXPECT_EQ(imageSetMaxSizeKb(0), 500);
  EXPECT_EQ(imageSetMaxSizeKb(3000), 500);
  EXPECT_EQ(imageMaxSize(), 3072000);
  // The count works the same way: 51 is refused, so the next call still returns 10, and 1 is
  // accepted.
  EXPECT_EQ(imageSetMaxCount(51), 10);
  EXPECT_EQ(imageSetMaxCount(1), 10);
  EXPECT_EQ(imageMaxCount(), 1);
  EXPECT_EQ(imageSetViewer(std::string(300, 'v').c_str()),
            std::string(saved.externalPictureViewer));
  // A path of 300 characters is not refused but cut to 259.
  EXPECT_EQ(std::string(toolsSettings().externalPictureViewer).size(), 259u);
  toolsSettings() = saved;
}

}  // namespace
