// getLine: whole buffers at a time where the character reader would do no
// more than convert each character on its own and fold line ends, one
// character through the character reader wherever it must decide.
//
// The bulk scan leaves every field as the character reader would have left
// it after the same characters: a line end whose partner is not whole in the
// buffer is remembered and handed to getChar, and the character after a
// single line end is read and pushed back just as the folding does.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/utfconv.h"
#include "lists/blockbuffer.h"
#include "textfile/unicharmap.h"
#include "textfile/unifilebase.h"

// The characters of one line: the line buffer, and the blocks it spills into
// each time it holds capacity - 1 characters (set up by the first spill, which
// most lines never make).
class UniLineSink {
 public:
  UniLineSink(char* line, size_t capacity) : line_(line), capacity_(capacity) {}
  ~UniLineSink() {
    if (spilled_) blkBufFree(&spill_);
  }
  UniLineSink(const UniLineSink&) = delete;
  UniLineSink& operator=(const UniLineSink&) = delete;

  bool put(unsigned char c) {
    line_[n_++] = static_cast<char>(c);
    return n_ < capacity_ - 1 || spill();
  }
  bool append(const unsigned char* s, size_t len) {
    while (len) {
      size_t k = std::min(len, capacity_ - 1 - n_);
      std::memcpy(line_ + n_, s, k);
      n_ += k, s += k, len -= k;
      if (n_ == capacity_ - 1 && !spill()) return false;
    }
    return true;
  }
  // The line written in place: room characters may go to at() before
  // advance must be told how many went there.
  char* at() { return line_ + n_; }
  size_t room() const { return capacity_ - 1 - n_; }
  bool advance(size_t k) {
    n_ += k;
    return n_ < capacity_ - 1 || spill();
  }
  bool spilled() const { return spilled_; }
  size_t count() const { return n_; }
  // Moves the spilled blocks and the rest into the line buffer that lineBuffer
  // grows; the count of characters, or -1 when memory runs out.
  template <typename Grow>
  int64_t gather(Grow grow) {
    if (blkBufWrite(&spill_, line_, static_cast<int32_t>(n_)) < 0) return -1;
    const int32_t total = blkBufSize(&spill_);
    char* line = grow(static_cast<size_t>(total) + 1);
    if (!line) return -1;
    blkBufSeek(&spill_, 0);
    blkBufRead(&spill_, line, total);
    return total;
  }

 private:
  bool spill() {
    if (!spilled_) blkBufInit(&spill_);
    spilled_ = true;
    if (blkBufWrite(&spill_, line_, static_cast<int32_t>(n_)) < 0) return false;
    n_ = 0;
    return true;
  }

  char* line_;
  size_t capacity_;
  size_t n_ = 0;
  bool spilled_ = false;
  BlockBuffer spill_;
};

namespace {

constexpr unsigned char CR = '\r', LF = '\n';

bool completesPair(unsigned char remembered, unsigned char c) {
  return (remembered == CR && c == LF) || (remembered == LF && c == CR);
}

// Where the next CR or LF at or after p lies (end when none does).
const unsigned char* findLineEnd(const unsigned char* p, const unsigned char* end, bool raw) {
  const void* lf = std::memchr(p, LF, static_cast<size_t>(end - p));
  const auto* stop = lf ? static_cast<const unsigned char*>(lf) : end;
  if (raw) return stop;
  const void* cr = std::memchr(p, CR, static_cast<size_t>(stop - p));
  return cr ? static_cast<const unsigned char*>(cr) : stop;
}

// The character at p of a UTF-8 file as the character reader would deliver
// it, and its length in bytes; 0 when the reader must take it itself: a
// sequence not whole in the buffer, an ill-formed one, or one outside the
// first plane, which a single unit cannot hold.
size_t decodeUtf8(const unsigned char* p, const unsigned char* end, UniCharMap& map,
                  unsigned char& c) {
  const unsigned b = p[0];
  if (b < 0x80) {
    c = map.unit(static_cast<char16_t>(b));
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    if (end - p < 2 || (p[1] & 0xC0) != 0x80) return 0;
    c = map.unit(static_cast<char16_t>((b & 0x1F) << 6 | (p[1] & 0x3F)));
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (end - p < 3 || !utf8IsLegal(p, 3)) return 0;
    c = map.unit(static_cast<char16_t>((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)));
    return 3;
  }
  return 0;
}

#if defined(__SSE2__)
// The bytes of one block of the bulk scan.
constexpr size_t kBlock = 32;

// The longest start of the kBlock bytes at p (p + kBlock inside the buffer)
// made of whole one- and two-byte sequences without a line end, in the file
// or made by the conversion; their characters go to out in one pass that no
// byte of the text steers.  Sets the bytes taken and the characters written
// (0 and 0 when the first byte does not qualify).  A block of 32 bytes ends
// its loop over the characters half as often as one of 16, and the end of
// that loop is the one step the processor cannot foresee.
inline void convertUtf8Block(const unsigned char* p, UniCharMap& map, bool raw, char* out,
                             size_t& bytes, size_t& chars) {
  auto all = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  // The 32 bits of a test, one per byte, made from its two halves.
  auto mask = [](__m128i lo, __m128i hi) {
    return static_cast<uint32_t>(_mm_movemask_epi8(lo)) |
           static_cast<uint32_t>(_mm_movemask_epi8(hi)) << 16;
  };
  const __m128i v[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
  auto test = [&](auto f) { return mask(f(v[0]), f(v[1])); };
  const uint32_t high = mask(v[0], v[1]);
  const uint32_t cont =
      test([&](__m128i x) { return _mm_cmpeq_epi8(_mm_and_si128(x, all(0xC0)), all(0x80)); });
  const uint32_t lead = test([&](__m128i x) {
    const __m128i fromC2 = _mm_sub_epi8(x, all(0xC2));
    return _mm_cmpeq_epi8(_mm_min_epu8(fromC2, all(0xDF - 0xC2)), fromC2);
  });
  uint32_t stop = test([&](__m128i x) { return _mm_cmpeq_epi8(x, all(LF)); });
  if (!raw) stop |= test([&](__m128i x) { return _mm_cmpeq_epi8(x, all(CR)); });
  // Anything else from 0x80, a continuation byte without its lead, a line end.
  const uint64_t bad = (high & ~(cont | lead)) | (cont ^ (lead << 1)) | stop;
  uint32_t n = static_cast<uint32_t>(__builtin_ctzll(bad | uint64_t{1} << kBlock));
  if (n && (lead >> (n - 1) & 1)) --n;  // a lead whose partner is not taken
  // The unit each position would start, worked out for all of them at once
  // (p[kBlock] is inside the buffer): the byte itself below 0x80, else the
  // lead's five bits and the next byte's six.
  alignas(16) uint16_t units[kBlock];
  const __m128i zero = _mm_setzero_si128();
  for (int half = 0; half < 2; ++half) {
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * half + 1));
    for (int quarter = 0; quarter < 2; ++quarter) {
      auto widen = [&](__m128i x) {
        return quarter ? _mm_unpackhi_epi8(x, zero) : _mm_unpacklo_epi8(x, zero);
      };
      const __m128i b0 = widen(v[half]), b1 = widen(next);
      const __m128i pair = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi16(0x1F)), 6),
                                        _mm_and_si128(b1, _mm_set1_epi16(0x3F)));
      const __m128i two = _mm_cmpgt_epi16(b0, _mm_set1_epi16(0x7F));
      _mm_store_si128(reinterpret_cast<__m128i*>(units + 16 * half + 8 * quarter),
                      _mm_or_si128(_mm_and_si128(two, pair), _mm_andnot_si128(two, b0)));
    }
  }
  // One step per character start in the taken bytes.
  uint32_t starts = ~cont & static_cast<uint32_t>((uint64_t{1} << n) - 1);
  size_t k = 0;
  for (uint32_t s = starts; s; s &= s - 1)
    out[k++] = static_cast<char>(map.shortUnit(units[__builtin_ctz(s)]));
  // A character the conversion makes a line end ends the line as one read
  // from the file does: the block stops before it (out has kBlock places).
  const __m128i o[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(out)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 16))};
  uint32_t ends = mask(_mm_cmpeq_epi8(o[0], all(LF)), _mm_cmpeq_epi8(o[1], all(LF)));
  if (!raw) ends |= mask(_mm_cmpeq_epi8(o[0], all(CR)), _mm_cmpeq_epi8(o[1], all(CR)));
  ends &= static_cast<uint32_t>((uint64_t{1} << k) - 1);
  if (ends) {
    k = static_cast<size_t>(__builtin_ctz(ends));
    for (size_t i = 0; i < k; ++i) starts &= starts - 1;
    n = static_cast<uint32_t>(__builtin_ctz(starts));
  }
  bytes = n;
  chars = k;
}
#endif

#if defined(__x86_64__)
// The pair scans: a block of ASCII and of the Cyrillic pairs (leads D0 and
// D1) is checked, looked up and packed by vector instructions, with no step
// per character, where the processor has them: 64 bytes at a time with the
// AVX-512 byte instructions, 32 with AVX2.  Each converts the characters
// from p into out, at most room of them, and stops before the first byte its
// blocks do not take: a line end, a character of any other kind (for the
// character-at-a-time conversion), a sequence cut by end.  It answers the
// bytes taken and sets the characters written.
#define KT_PAIR_SCAN 1
#define KT_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2")))
#define KT_AVX2_TARGET __attribute__((target("avx2,bmi,popcnt")))

using PairScan = size_t (*)(const unsigned char* p, const unsigned char* end,
                            const unsigned char* pairs, bool raw, char* out, size_t room,
                            size_t& written);

// The positions of one byte's set bits, in order, as the bytes of a shuffle
// control that packs the eight bytes they stand for to the front.
constexpr std::array<uint64_t, 256> packControls() {
  std::array<uint64_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i)
      if (m >> i & 1) t[m] |= uint64_t{i} << (8 * k++);
  }
  return t;
}
constexpr std::array<uint64_t, 256> kPack = packControls();

KT_AVX2_TARGET inline __m256i all32(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
KT_AVX2_TARGET inline uint32_t bits(__m256i v) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(v));
}

// 32 bytes a time while 33 are there (the second byte of a pair is read a
// place on) and room holds a whole block.
KT_AVX2_TARGET size_t convertUtf8Avx2(const unsigned char* p, const unsigned char* end,
                                      const unsigned char* pairs, bool raw, char* out, size_t room,
                                      size_t& written) {
  __m256i rows[8];  // each 16 of the 128 pair characters, in both lanes
  for (int r = 0; r < 8; ++r)
    rows[r] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(pairs + 16 * r)));
  const unsigned char* const first = p;
  char* const outFirst = out;
  while (end - p > 32 && room >= 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const uint32_t top = bits(x);
    const uint32_t cont = bits(_mm256_cmpeq_epi8(_mm256_and_si256(x, all32(0xC0)), all32(0x80)));
    const uint32_t lead = bits(_mm256_cmpeq_epi8(_mm256_and_si256(x, all32(0xFE)), all32(0xD0)));
    uint32_t stop = bits(_mm256_cmpeq_epi8(x, all32(LF)));
    if (!raw) stop |= bits(_mm256_cmpeq_epi8(x, all32(CR)));
    const uint64_t bad = (top & ~(cont | lead)) | (cont ^ (uint64_t{lead} << 1)) | stop;
    uint32_t n = static_cast<uint32_t>(__builtin_ctzll(bad | uint64_t{1} << 32));
    if (n && (lead >> (n - 1) & 1)) --n;  // a lead whose partner is not taken
    const uint32_t starts = ~cont & static_cast<uint32_t>((uint64_t{1} << n) - 1);
    // A pair's character: its second byte's low four bits pick a place in
    // each row, bits 4 and 5 and the lead's low bit pick the row (the blends
    // follow each byte's top bit, where the shifts put those bits).
    const __m256i place = _mm256_and_si256(next, all32(0x0F));
    const __m256i bit4 = _mm256_slli_epi16(next, 3), bit5 = _mm256_slli_epi16(next, 2);
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i* r = rows + 4 * h;
      const __m256i lo = _mm256_blendv_epi8(_mm256_shuffle_epi8(r[0], place),
                                            _mm256_shuffle_epi8(r[1], place), bit4);
      const __m256i hi = _mm256_blendv_epi8(_mm256_shuffle_epi8(r[2], place),
                                            _mm256_shuffle_epi8(r[3], place), bit4);
      half[h] = _mm256_blendv_epi8(lo, hi, bit5);
    }
    const __m256i pair = _mm256_blendv_epi8(half[0], half[1], _mm256_slli_epi16(x, 7));
    const __m256i chars = _mm256_blendv_epi8(x, pair, x);
    // The starts packed eight bytes at a time.
    char* o = out;
    for (int h = 0; h < 2; ++h) {
      const unsigned m0 = starts >> (16 * h) & 0xFF, m1 = starts >> (16 * h + 8) & 0xFF;
      const __m128i control = _mm_set_epi64x(static_cast<long long>(kPack[m1] + 0x0808080808080808),
                                             static_cast<long long>(kPack[m0]));
      const __m128i packed = _mm_shuffle_epi8(
          h ? _mm256_extracti128_si256(chars, 1) : _mm256_castsi256_si128(chars), control);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
      o += __builtin_popcount(m0);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_unpackhi_epi64(packed, packed));
      o += __builtin_popcount(m1);
    }
    room -= static_cast<size_t>(o - out);
    out = o;
    if (n < 32) {
      p += n;
      break;
    }
    p += 32;
  }
  written = static_cast<size_t>(out - outFirst);
  return static_cast<size_t>(p - first);
}

// The widest scan the processor has, and the one in use.
int pairScanLevel() {
  __builtin_cpu_init();  // this runs among the static constructors
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("bmi2"))
    return uniScanAvx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return uniScanAvx2;
  return uniScanSse2;
}
const int kWidestScan = pairScanLevel();
int scanLevel = kWidestScan;

KT_AVX512_TARGET inline __m512i all64(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }

// 64 bytes at a time; the masked loads read nothing past end.
KT_AVX512_TARGET size_t convertUtf8Avx512(const unsigned char* p, const unsigned char* end,
                                          const unsigned char* pairs, bool raw, char* out,
                                          size_t room, size_t& written) {
  const __m512i low = _mm512_load_si512(pairs), high = _mm512_load_si512(pairs + 64);
  const unsigned char* const first = p;
  char* const outFirst = out;
  while (p < end && room) {
    const uint64_t avail = static_cast<uint64_t>(std::min<ptrdiff_t>(end - p, 64));
    const uint64_t in = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(avail));
    const __m512i x = _mm512_maskz_loadu_epi8(in, p);
    const __m512i next = _mm512_maskz_loadu_epi8(in >> 1, p + 1);
    const uint64_t top = _mm512_movepi8_mask(x);
    const uint64_t cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, all64(0xC0)), all64(0x80));
    const uint64_t lead = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, all64(0xFE)), all64(0xD0));
    uint64_t stop = _mm512_cmpeq_epi8_mask(x, all64(LF));
    if (!raw) stop |= _mm512_cmpeq_epi8_mask(x, all64(CR));
    // Past the bytes there, anything else from 0x80, a continuation byte
    // without its lead, a line end.
    const uint64_t bad = ~in | (top & ~(cont | lead)) | (cont ^ (lead << 1)) | stop;
    uint64_t n = bad ? _tzcnt_u64(bad) : 64;
    if (n && (lead >> (n - 1) & 1)) --n;  // a lead whose partner is not taken
    uint64_t starts = _bzhi_u64(~cont, static_cast<unsigned>(n));
    uint64_t k = static_cast<uint64_t>(__builtin_popcountll(starts));
    if (k > room) {
      // Up to the start of the character after the room-th.
      n = _tzcnt_u64(_pdep_u64(uint64_t{1} << room, starts));
      starts = _bzhi_u64(starts, static_cast<unsigned>(n));
      k = room;
    }
    // Each pair's character by its lead's low bit and its second byte's six.
    const __m512i index = _mm512_or_si512(_mm512_and_si512(next, all64(0x3F)),
                                          _mm512_slli_epi16(_mm512_and_si512(x, all64(1)), 6));
    const __m512i chars =
        _mm512_mask_blend_epi8(lead, x, _mm512_permutex2var_epi8(low, index, high));
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(k)),
                            _mm512_maskz_compress_epi8(starts, chars));
    out += k, room -= k;
    // The next block's loads wait only for this test, which the processor
    // foresees, not for the masks.
    if (n < avail) {
      p += n;
      break;
    }
    p += avail;
  }
  written = static_cast<size_t>(out - outFirst);
  return static_cast<size_t>(p - first);
}
#endif

// Where a run of characters stopped: at p, having written that many; stopped
// when the character at p is a line end (c, its length len) or one the
// character reader must take itself (len 0).
struct Run {
  const unsigned char* p;
  size_t written;
  bool stopped;
  unsigned char c;
  size_t len;
};

// Converts the characters from p into out, at most room of them, up to the
// next line end or the next character the reader must take.  Everything the
// loop works on stays local, which the stores of characters could not
// overwrite.
struct PairScanner {
#if defined(KT_PAIR_SCAN)
  PairScan scan = nullptr;
#endif
  const unsigned char* pairs = nullptr;  // null when no pair scan is used
};

template <bool Utf8>
Run convertRun(const unsigned char* p, const unsigned char* end, UniCharMap& map, bool raw,
               char* out, size_t room, [[maybe_unused]] const PairScanner& pairs) {
  char* const first = out;
  while (p < end && room) {
#if defined(KT_PAIR_SCAN)
    if constexpr (Utf8) {
      if (pairs.pairs) {
        size_t chars;
        p += pairs.scan(p, end, pairs.pairs, raw, out, room, chars);
        out += chars, room -= chars;
        if (p == end || !room) break;
        // ASCII reaches the program unchanged under these pairs.
        if (*p == LF || (*p == CR && !raw))
          return Run{p, static_cast<size_t>(out - first), true, *p, 1};
      }
    }
#endif
#if defined(__SSE2__)
    if constexpr (Utf8) {
      if (!pairs.pairs && end - p > static_cast<ptrdiff_t>(kBlock) && room >= kBlock) {
        size_t bytes, chars;
        convertUtf8Block(p, map, raw, out, bytes, chars);
        p += bytes, out += chars, room -= chars;
        if (bytes) continue;
      }
    }
#endif
    unsigned char c;
    size_t len = 1;
    if constexpr (Utf8)
      len = decodeUtf8(p, end, map, c);
    else
      c = map.byte(*p);
    if (!len || c == LF || (c == CR && !raw))
      return Run{p, static_cast<size_t>(out - first), true, c, len};
    *out++ = static_cast<char>(c);
    p += len, --room;
  }
  return Run{p, static_cast<size_t>(out - first), false, 0, 0};
}

}  // namespace

int uniFileScanLevel(int widest) {
#if defined(KT_PAIR_SCAN)
  scanLevel = std::clamp(widest, uniScanSse2, kWidestScan);
  return scanLevel;
#else
  (void)widest;
  return uniScanSse2;
#endif
}

size_t TUniFileBase::decodeAt(const unsigned char* p, const unsigned char* end, unsigned char& c) {
  UniCharMap& map = *charMap_;
  if (encoding_ == teUtf8) return decodeUtf8(p, end, map, c);
  c = map.identity() ? *p : map.byte(*p);
  return 1;
}

bool TUniFileBase::makeCharMap() {
  charMap_.reset(new (std::nothrow) UniCharMap);
  return charMap_ != nullptr;
}

// True when the bulk scan may take the next characters: no character or unit
// is pushed back, no line end is remembered for folding, and the file is an
// 8-bit or UTF-8 one with a conversion map.
inline bool TUniFileBase::bulkReady() {
  if (pushedChars_ || (!raw_ && lastEol_)) return false;
  if (teIsUnicode(encoding_) && (encoding_ != teUtf8 || pushedWides_)) return false;
  if (!charMap_ && !makeCharMap()) return false;
  charMap_->bind(encoding_, program_);
  return true;
}

// Scans the buffered bytes into the line.  Answers lineDone when a line end
// was taken, needChar when the next character must go through getChar (the
// buffer is used up, or the character or line end needs the reader's rules),
// and noMemory when the line cannot grow.
TUniFileBase::Scan TUniFileBase::scanBuffer(UniLineSink& line, bool& any) {
  if (!bulkReady()) return Scan::needChar;
  UniCharMap& map = *charMap_;
  const unsigned char* p = buf_ + bufPos_;
  const unsigned char* const end = buf_ + bufEnd_;
  const unsigned char* const start = p;
  const bool raw = raw_;
  // The characters before the next line end go straight into the line.
  unsigned char c = 0;
  size_t len = 0;
  PairScanner pairs;
  if (map.identity()) {
    const unsigned char* stop = findLineEnd(p, end, raw);
    if (!line.append(p, static_cast<size_t>(stop - p))) return Scan::noMemory;
    p = stop;
    if (p < end) c = *p, len = 1;
  } else {
#if defined(KT_PAIR_SCAN)
    if (encoding_ == teUtf8 && scanLevel > uniScanSse2) {
      pairs.scan = scanLevel == uniScanAvx512 ? &convertUtf8Avx512 : &convertUtf8Avx2;
      pairs.pairs = map.cyrillicPairs();
    }
#endif
    for (;;) {
      const Run run = encoding_ == teUtf8
                          ? convertRun<true>(p, end, map, raw, line.at(), line.room(), pairs)
                          : convertRun<false>(p, end, map, raw, line.at(), line.room(), pairs);
      p = run.p;
      if (!line.advance(run.written)) return Scan::noMemory;
      if (run.stopped || p == end) {
        c = run.c, len = run.len;
        break;
      }
    }
  }
  any = any || p > start;
  bufPos_ = static_cast<size_t>(p - buf_);
  if (p == end || !len) return Scan::needChar;
  // A line end: in raw mode only LF, which ends the line as it stands.
  p += len;
  bufPos_ += len;
  if (raw) {
    any = true;
    return Scan::lineDone;
  }
  unsigned char next = p < end ? *p : 0;
  const size_t nextLen = p == end ? 0 : pairs.pairs && next < 0x80 ? 1 : decodeAt(p, end, next);
  if (!nextLen) {
    // The partner, if any, is for the folding to find.
    lastEol_ = c;
    return Scan::needChar;
  }
  bufPos_ += nextLen;
  if (!completesPair(c, next)) ungetChar(next);
  any = true;
  return Scan::lineDone;
}

char* TUniFileBase::getLine() {
  if (!canRead()) return nullptr;
  if (lineCap_ < kMinLine && !lineBuffer(kMinLine)) {
    fail(ENOMEM);
    return nullptr;
  }
  UniLineSink line(line_, lineCap_);
  bool any = false;
  for (;;) {
    const Scan scan = scanBuffer(line, any);
    if (scan == Scan::lineDone) break;
    if (scan == Scan::noMemory) {
      fail(ENOMEM);
      return nullptr;
    }
    unsigned char c;
    if (!getChar(c)) break;
    any = true;
    if (c == LF) break;
    if (!line.put(c)) {
      fail(ENOMEM);
      return nullptr;
    }
  }
  size_t n = line.count();
  if (line.spilled()) {
    const int64_t total = line.gather([this](size_t size) { return lineBuffer(size); });
    if (total < 0) {
      fail(ENOMEM);
      return nullptr;
    }
    n = static_cast<size_t>(total);
  }
  line_[n] = '\0';
  if (!any && eof_) return nullptr;
  return line_;
}
