// Pictures and lists in the BLOBs of a real record-manager file: the bytes
// as the blob stream reads them back, with and without the length prefix,
// the open-mode rules and short or damaged BLOBs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "btrv/btrvblob.h"
#include "intfile.h"
#include "ktl/media/ktimage.h"
#include "layerscope.h"

namespace {

// The record manager is taken once for all tests, while each test gets a new file with a single
// record, key 1, whose BLOB it writes and reads. SetUp ends positioned on that record, as the BLOB
// calls work on the file's current record.
class KtImageBlob : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    scope.emplace(dir.file("trace.log"));
    path = dir.file("pics.btr");
    ASSERT_EQ(createIntFile(path, 8, 1), 0);
    ASSERT_EQ(btrvOpenWithStat(&file, 0, path.c_str(), 0, 0, 1, 1024, nullptr, nullptr, nullptr),
              0);
    std::memcpy(file->data, le32(1).data(), 4);
    ASSERT_EQ(btrvDoOp(file, 2), 0);
    ASSERT_EQ(getEqual(file, 1), 0);
  }
  void TearDown() override {
    // The files are closed while the scope still exists, the reverse of the order in SetUp.
    btrvCloseAll();
    scope.reset();
  }
  // Finds the record again and reads its BLOB in pieces of up to 4096 bytes until a read gives 0
  // or less. Tests call getEqual again before they load from the file.
  std::string blobBytes() {
    EXPECT_EQ(getEqual(file, 1), 0);
    EXPECT_EQ(btrvBlobOpen(file, kBtrvBlobRead), 0);
    std::string out, buf(4096, '\0');
    for (int32_t n; (n = btrvBlobRead(file, buf.data(), 4096)) > 0;) out.append(buf, 0, size_t(n));
    EXPECT_EQ(btrvBlobClose(file), 0);
    return out;
  }
  void putBlob(const std::string& bytes) {
    ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobWrite), 0);
    // For empty contents the stream is only opened and closed, which gives a BLOB of no bytes.
    if (!bytes.empty()) {
      ASSERT_EQ(btrvBlobWrite(file, bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
    }
    ASSERT_EQ(btrvBlobClose(file), 0);
    ASSERT_EQ(btrvDoOp(file, 3), 0);
    ASSERT_EQ(getEqual(file, 1), 0);
  }
  static std::string storedOf(CKTImageBase& image) {
    std::string b(size_t(image.byteSize(false)), '\0');
    EXPECT_EQ(image.storeToBuffer(reinterpret_cast<uint8_t*>(b.data()), false), 0);
    return b;
  }

  // Declared first and so destroyed last, after the scope that logs into it.
  kttest::TempDir dir;
  std::string path;
  BtrvFile* file = nullptr;
  std::optional<LayerScope> scope;
};

// The caller owns the result and puts it in a unique_ptr or hands it to a list with true.
CKTImage* snapshot(const std::string& data) {
  auto* p = new CKTImage();
  p->setFromMemory(int32_t(data.size()), data.data());
  return p;
}

TEST_F(KtImageBlob, PictureRoundTripsWithAndWithoutPrefix) {
  std::unique_ptr<CKTImage> p(snapshot(std::string(3000, 'q')));
  for (bool prefix : {false, true}) {
    ASSERT_EQ(p->saveToBlob(file, prefix), 0) << prefix;
    ASSERT_EQ(btrvDoOp(file, 3), 0);
    const std::string bytes = blobBytes();
    // The prefix counts header and data, 300 + 3000, but not its own four bytes.
    const std::string want = (prefix ? le32(3300) : "") + storedOf(*p);
    EXPECT_EQ(bytes, want) << prefix;
    CKTImage back;
    ASSERT_EQ(getEqual(file, 1), 0);
    ASSERT_EQ(back.loadFromBlob(file, prefix), 0) << prefix;
    EXPECT_EQ(back.name(), p->name());
    EXPECT_EQ(back.dataSize(), 3000);
    EXPECT_EQ(back.crc(), p->crc());
    // The base's probe learns the data size.
    CKTImageBase probe(1, 0);
    ASSERT_EQ(getEqual(file, 1), 0);
    EXPECT_EQ(probe.loadFromBlob(file, prefix), 0);
    EXPECT_EQ(probe.kind(), kImageKindPicture);
    EXPECT_EQ(probe.probedSize(), 3000);
  }
}

TEST_F(KtImageBlob, ListRoundTrips) {
  CKTImageList list;
  list.add(snapshot("one"), true);
  list.add(snapshot("two!"), true);
  list.setCurrent(0);
  ASSERT_EQ(list.saveToBlob(file, true), 0);
  ASSERT_EQ(btrvDoOp(file, 3), 0);
  // 16 for the list header, then 300 + 3 and 300 + 4 for the pictures.
  EXPECT_EQ(blobBytes(), le32(16 + 303 + 304) + storedOf(list));
  CKTImageList back;
  ASSERT_EQ(getEqual(file, 1), 0);
  ASSERT_EQ(back.loadFromBlob(file, true), 0);
  EXPECT_EQ(back.count(), 2);
  EXPECT_EQ(back.current(), 0);
  // A picture does not load a list's BLOB.
  CKTImage p;
  ASSERT_EQ(getEqual(file, 1), 0);
  // The kind in the header decides: a list's 200 is refused with -4 where a picture's 100 is
  // wanted.
  EXPECT_EQ(p.loadFromBlob(file, true), -4);
}

TEST_F(KtImageBlob, OpenModeRules) {
  std::unique_ptr<CKTImage> p(snapshot("abc"));
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobRead), 0);
  // A stream already open in the other mode gives -9, for a save here and for a load below.
  EXPECT_EQ(p->saveToBlob(file, false), -9);
  ASSERT_EQ(btrvBlobClose(file), 0);
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobWrite), 0);
  CKTImage q;
  EXPECT_EQ(q.loadFromBlob(file, false), -9);
  // A stream the caller opened stays open after the save.
  EXPECT_EQ(p->saveToBlob(file, false), 0);
  // The close succeeds only because the save left the caller's stream open.
  EXPECT_EQ(btrvBlobClose(file), 0);
  ASSERT_EQ(btrvDoOp(file, 3), 0);
  // 300 + 3 bytes: the refused load before the save left nothing in the BLOB.
  EXPECT_EQ(blobBytes().size(), 303u);
  EXPECT_EQ(p->saveToBlob(nullptr, false), -1);
  EXPECT_EQ(q.loadFromBlob(nullptr, false), -1);
  CKTImageList empty;
  EXPECT_EQ(empty.saveToBlob(file, false), 0);
}

TEST_F(KtImageBlob, ShortAndDamagedBlobs) {
  std::unique_ptr<CKTImage> good(snapshot("hello"));
  const std::string stored = storedOf(*good);
  // Replaces as many bytes as it puts in, so the later fields keep their offsets.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = stored;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // Too few bytes for a header, by the BLOB's length or by the prefix, give 0 and load nothing. A
  // prefix of 303 cannot hold 300 + 5, hence -3. The prefix 3300 agrees with a data size of 3000,
  // but only 305 bytes follow, hence -7.
  struct Case {
    const char* what;
    std::string blob;
    bool prefix;
    int32_t code;
  } cases[] = {
      {"shorter than a header", stored.substr(0, 299), false, 0},
      {"empty", "", false, 0},
      {"prefix missing", "ab", true, -8},
      {"prefix says short", le32(10) + stored, true, 0},
      {"format word", with(0, le32(2)), false, -3},
      {"kind", with(4, le16(200)), false, -4},
      {"data past the BLOB", with(8, le32(2000000000)), false, -3},
      {"data past the prefix", le32(303) + stored, true, -3},
      {"prefix and data past the BLOB", le32(3300) + with(8, le32(3000)), true, -7},
      {"negative size", with(8, le32(0xffffffff)), false, -3},
  };
  for (const Case& c : cases) {
    putBlob(c.blob);
    std::unique_ptr<CKTImage> p(snapshot("kept"));
    EXPECT_EQ(p->loadFromBlob(file, c.prefix), c.code) << c.what;
    // "kept" has 4 bytes and "hello" 5, so the size shows that even a result of 0 left the picture
    // alone.
    EXPECT_EQ(p->dataSize(), 4) << c.what;
    ASSERT_EQ(getEqual(file, 1), 0);
  }
}

}  // namespace
