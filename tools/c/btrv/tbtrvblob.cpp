// TBtrvBlob: the stream of one file held by its user.
#include "btrv/btrvblob.h"
#include "btrv/btrvfileop.h"

namespace {

// Both answers come from this class itself, before the file layer is called: kNoFile when no file
// is attached, kRefused when the request does not fit the stream's state.
constexpr int32_t kNoFile = -1;
constexpr int32_t kRefused = -2;

}  // namespace

TBtrvBlob::TBtrvBlob(BtrvFile* file) { take(file); }

// Brings the stream to the wanted mode. One already open in that mode is used as it is and stays
// unowned, so the destructor leaves it open. One open in another mode is closed first and opened
// again, and then this object owns it; when that opening fails, mode_ stays closed.
TBtrvBlob::TBtrvBlob(BtrvFile* file, int32_t mode) {
  take(file);
  if (!file_ || mode_ == mode) return;
  if (mode_ != kBtrvBlobClosed) btrvBlobClose(file_);
  mode_ = kBtrvBlobClosed;
  open(mode);
}

TBtrvBlob::~TBtrvBlob() {
  if (owned_) close();
}

// Adopts the mode of a stream that may already be open on the file behind the alias. Ownership
// starts only with a successful open.
void TBtrvBlob::take(BtrvFile* file) {
  file_ = file;
  const BtrvBlobState* b = file ? btrvResolveAlias(file)->blob : nullptr;
  mode_ = b ? b->mode : kBtrvBlobClosed;
  owned_ = false;
}

int32_t TBtrvBlob::open(int32_t mode) {
  if (!file_) return kNoFile;
  if (mode == kBtrvBlobClosed) return kRefused;
  const int32_t status = btrvBlobOpen(file_, mode);
  if (status == 0) {
    mode_ = mode;
    owned_ = true;
  }
  return status;
}

int32_t TBtrvBlob::close() {
  if (!file_) return kNoFile;
  if (!owned_) return kRefused;
  // Cleared before the call, so a close that fails is not tried again by the destructor.
  owned_ = false;
  mode_ = kBtrvBlobClosed;
  return btrvBlobClose(file_);
}

int32_t TBtrvBlob::read(void* to, uint32_t length) {
  return file_ ? btrvBlobRead(file_, to, length) : kNoFile;
}

int32_t TBtrvBlob::write(const void* from, uint32_t length) {
  return file_ ? btrvBlobWrite(file_, from, length) : kNoFile;
}

int32_t TBtrvBlob::seek(uint32_t position) {
  return file_ ? btrvBlobSeek(file_, &position) : kNoFile;
}

int32_t TBtrvBlob::seek() { return file_ ? btrvBlobSeek(file_, nullptr) : kNoFile; }

int32_t TBtrvBlob::tell(uint32_t* position) {
  return file_ ? btrvBlobTell(file_, position) : kNoFile;
}

int32_t TBtrvBlob::size(uint32_t* size) { return file_ ? btrvBlobSize(file_, size) : kNoFile; }

int32_t TBtrvBlob::setType(uint8_t type) { return file_ ? btrvBlobSetType(file_, type) : kNoFile; }

int32_t TBtrvBlob::truncate() { return file_ ? btrvBlobTruncate(file_) : kNoFile; }

BtrvFile* TBtrvBlob::attach(BtrvFile* file) {
  BtrvFile* old = file_;
  if (owned_) close();
  take(file);
  return old;
}
