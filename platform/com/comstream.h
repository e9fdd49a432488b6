// The COM byte-stream shape the suite's image and document code expects:
// a 16-byte interface id with equality, the two ids the stream adapter
// answers, the result codes it gives, and abstract classes laid out as
// IUnknown and IStream with only the members the adapter implements.
// Written for this system; nothing here is taken from a platform header.
#pragma once

#include <cstdint>
#include <cstring>

struct ComGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(ComGuid) == 16);

inline bool operator==(const ComGuid& a, const ComGuid& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline constexpr ComGuid IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr ComGuid IID_IStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

typedef int32_t HRESULT;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

// A 64-bit position or size split as the COM calls pass it.
struct ComLarge {
  uint32_t low;
  int32_t high;
};

class ComUnknown {
 public:
  virtual HRESULT QueryInterface(const ComGuid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~ComUnknown() = default;
};

class ComStream : public ComUnknown {
 public:
  // ISequentialStream.
  virtual HRESULT Read(void* buffer, uint32_t n, uint32_t* got) = 0;
  virtual HRESULT Write(const void* buffer, uint32_t n, uint32_t* put) = 0;
  // IStream; origins 0 start, 1 current, 2 end.
  virtual HRESULT Seek(ComLarge move, uint32_t origin, ComLarge* position) = 0;
  virtual HRESULT SetSize(ComLarge size) = 0;
  virtual HRESULT CopyTo(ComStream* to, ComLarge n, ComLarge* read, ComLarge* written) = 0;
  virtual HRESULT Commit(uint32_t flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ComLarge offset, ComLarge n, uint32_t type) = 0;
  virtual HRESULT UnlockRegion(ComLarge offset, ComLarge n, uint32_t type) = 0;
  virtual HRESULT Stat(void* stat, uint32_t flags) = 0;
  virtual HRESULT Clone(ComStream** out) = 0;

 protected:
  ~ComStream() = default;
};
