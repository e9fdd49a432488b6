// Pictures: opaque byte blocks (as a rule a picture file's contents) with a
// name, three date-and-time stamps and a CRC-32, alone (CKTImage) or in an
// ordered list (CKTImageList), moved between files, record BLOBs, memory
// buffers and streams in one self-describing little-endian form:
//
//   picture: u32 format word 1, i16 kind 100, u16 header size 300, i32 data
//     size, 260-byte zero-terminated CP866 name, creation, modification and
//     load stamps (DATE word, TIME word each), u32 CRC-32 of the data, then
//     the data;
//   list: u32 1, i16 200, u16 16, u16 count, i16 current index (-1 none),
//     u32 total size of the pictures that follow (each in full form).
//
// A BLOB may start with a u32 length prefix giving the size of what follows.
//
// Every load checks the sizes it reads against the bytes it was given before
// it allocates: a header size other than 300 (16 for a list), a data size
// outside 0..MAXPICTURESIZE, more than MAXPICTURECOUNT pictures or pictures
// that do not add up to the list's total give the size code (-3 picture,
// -4 list) and leave the object as it was.  Operations answer codes as
// listed at each one; 0 is success.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BtrvFile;

inline constexpr int32_t kImageKindPicture = 100;
inline constexpr int32_t kImageKindList = 200;
inline constexpr int32_t kImageHeaderSize = 300;
inline constexpr int32_t kImageListHeaderSize = 16;
inline constexpr int32_t kImageNameSize = 260;

#pragma pack(push, 1)
struct ImageStamp {
  uint32_t date;
  uint32_t time;
};
struct ImageHeader {
  uint32_t format;
  int16_t kind;
  uint16_t headerSize;
  int32_t dataSize;
  char name[kImageNameSize];
  ImageStamp created, modified, loaded;
  uint32_t crc;
};
struct ImageListHeader {
  uint32_t format;
  int16_t kind;
  uint16_t headerSize;
  uint16_t count;
  int16_t current;
  uint32_t total;
};
#pragma pack(pop)
static_assert(sizeof(ImageHeader) == 300 && sizeof(ImageListHeader) == 16);

class CKTImageBase {
 public:
  CKTImageBase(int32_t format, int32_t kind) : format_(format), kind_(kind) {}
  // Tells the destruction hook first: whoever shows the object lets go.
  virtual ~CKTImageBase();
  CKTImageBase(const CKTImageBase&) = delete;
  CKTImageBase& operator=(const CKTImageBase&) = delete;

  virtual void clear(bool dataOnly);
  // BLOB of the file's current record.  Save: 0; -1 no file; -9 the BLOB is
  // open for reading only; the stream's code when opening or truncating
  // fails; -2 nothing to save; -3 out of memory; -8 prefix not written; -4
  // short write; the store's code.  Load: 0 (also for a BLOB too short for
  // a header: nothing loaded); -1 no file; -9 open for writing only; the
  // stream's code; -8 prefix not read; -2 short header; -3 format word not
  // 1; -4 kind mismatch; -5 empty contents; -6 out of memory; -7 short data;
  // the buffer load's code.  The base's load is the header probe: it sets
  // the probed size.
  virtual int32_t saveToBlob(BtrvFile* file, bool prefix);
  virtual int32_t loadFromBlob(BtrvFile* file, bool prefix);
  // Writes byteSize (dataOnly) bytes; -1 for a null buffer.
  virtual int32_t storeToBuffer(uint8_t* buffer, bool dataOnly);
  // Loads from size bytes; the base checks the common header.
  virtual int32_t loadFromBuffer(const uint8_t* buffer, int32_t size);
  virtual int32_t byteSize(bool dataOnly) const;

  int32_t format() const { return format_; }
  // Ignores a negative word; answers the previous one.
  int32_t setFormat(int32_t format);
  int32_t kind() const { return kind_; }
  bool changed() const { return changed_; }
  void setChanged(bool on) { changed_ = on; }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on) { readOnly_ = on; }
  int32_t probedSize() const { return probed_; }

 protected:
  int32_t format_;
  int32_t kind_;
  bool changed_ = false;
  bool readOnly_ = false;
  int32_t probed_ = 0;
};

class CKTImage : public CKTImageBase {
 public:
  explicit CKTImage(int32_t format = 1, const char* fileName = nullptr);
  CKTImage(const CKTImage& other, bool dataOnly);
  CKTImage(const CKTImage& other);
  CKTImage& operator=(const CKTImage& other);
  // Leaves every list that still holds the picture.
  ~CKTImage() override;

  void clear(bool dataOnly) override;
  int32_t saveToBlob(BtrvFile* file, bool prefix) override;
  int32_t loadFromBlob(BtrvFile* file, bool prefix) override;
  int32_t storeToBuffer(uint8_t* buffer, bool dataOnly) override;
  int32_t loadFromBuffer(const uint8_t* buffer, int32_t size) override;
  int32_t byteSize(bool dataOnly) const override;

  // 0; -1 no name or an empty file (unchanged); the system's error code
  // when it cannot be opened; -2 out of memory; -3 short read; -4 file
  // information unreadable (the data stays loaded).
  int32_t loadFromFile(const char* name);
  // The data alone to the name (default the picture's own; a target with
  // no name or no extension part takes the picture's name in its folder):
  // 0; -1 no name; -2 no data; -3 short write; the system's error code.
  int32_t saveToFile(const char* name);
  // A snapshot's bytes, stamped now and named IMG_yyyymmdd_hhmmss.bmp: 0;
  // -1 no bytes.
  int32_t setFromMemory(int32_t size, const void* bytes);
  // True when data came; the target is left without data otherwise.
  bool copyFrom(const CKTImage& other, bool dataOnly);
  // From size bytes (the real size: a size the header does not fit is -3):
  // 0; -1 null buffer; -3 size too small or a bad header; consumed (when
  // given) the bytes the picture took.
  int32_t loadFromBufferEx(const uint8_t* buffer, int32_t size, bool dataOnly, int32_t* consumed);

  uint32_t computeCrc(bool store);
  uint32_t crc() const { return crc_; }
  const uint8_t* data() const { return data_.empty() ? nullptr : data_.data(); }
  int32_t dataSize() const { return int32_t(data_.size()); }
  bool hasData() const { return !data_.empty(); }
  const std::string& name() const { return name_; }
  void setName(const char* name);
  ImageStamp created() const { return created_; }
  ImageStamp modified() const { return modified_; }
  ImageStamp loaded() const { return loaded_; }
  bool owned() const { return owned_; }
  void setOwned(bool on) { owned_ = on; }

  // Size of an existing file, 0 when it cannot be opened.
  static int32_t fileSize(const char* name);
  // 0 < size <= MAXPICTURESIZE; a larger size shows the limit's message
  // when asked.
  static bool sizeAllowed(int32_t size, bool showMessage);
  static bool fileAllowed(const char* name, bool check, bool showMessage);

 private:
  void reset();
  void headerInto(ImageHeader* h) const;

  std::vector<uint8_t> data_;
  std::string name_;
  ImageStamp created_{}, modified_{}, loaded_{};
  uint32_t crc_ = 0;
  bool owned_ = false;
};

class CKTImageList : public CKTImageBase {
 public:
  explicit CKTImageList(int32_t format = 1);
  ~CKTImageList() override;

  // Destroys the owned pictures; current -1.
  void clear(bool dataOnly) override;
  int32_t saveToBlob(BtrvFile* file, bool prefix) override;
  int32_t loadFromBlob(BtrvFile* file, bool prefix) override;
  // 0; -1 null buffer; -2 a picture could not be stored.
  int32_t storeToBuffer(uint8_t* buffer, bool dataOnly) override;
  // 0; -1 null buffer; -4 size too small or bad headers (unchanged); -2 a
  // picture could not be loaded.
  int32_t loadFromBuffer(const uint8_t* buffer, int32_t size) override;
  int32_t byteSize(bool dataOnly) const override;

  bool add(CKTImage* picture, bool owned);
  bool addFromFile(const char* name);
  bool insertAt(CKTImage* picture, bool owned, int32_t index);
  bool removeAt(int32_t index);
  bool goTo(int32_t index);
  int32_t setCurrent(int32_t index);
  CKTImage* first();
  CKTImage* last();
  CKTImage* next();
  CKTImage* prev();
  CKTImage* itemAt(int32_t index) const;
  bool replaceAt(const CKTImage& picture, int32_t index);
  int32_t count() const { return int32_t(items_.size()); }
  int32_t current() const { return current_; }
  int32_t itemSize(int32_t index, bool dataOnly) const;
  void clearChanged();

 private:
  friend class CKTImage;
  void destroyItems();
  void forget(const CKTImage* gone);

  int32_t current_ = -1;
  std::vector<CKTImage*> items_;
};

// Called as a picture or list is destroyed (one hook a process).
using ImageDestroyHook = void (*)(CKTImageBase* gone);
void imageSetDestroyHook(ImageDestroyHook hook);

// The limits of the tools settings, each setter answering the previous
// value and ignoring one out of range: the largest picture in kilobytes
// (1..3000), the largest list (1..50), the external viewer's command (259
// characters kept) and mode word.
int32_t imageMaxSize();
int32_t imageMaxCount();
int32_t imageSetMaxSizeKb(int32_t kb);
int32_t imageSetMaxCount(int32_t count);
std::string imageSetViewer(const char* command);
int32_t imageSetViewerMode(int32_t mode);
