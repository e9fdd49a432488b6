/*
 * Drives libktbtrv.so through its two entry points, looked up once, and packs the little-endian
 * buffers they take. A File carries the position block, data and key from one call to the next;
 * its operations end in raw, which picks the entry by whether a client identifier was given. Open
 * has to come first, since later calls work on the block it was given. The other helpers look at a
 * file from outside, through the sqlite3 shell or a second process running Python.
 */
#include "btrtest.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace btrtest {

namespace {

void* library() {
  // A static local is initialized once, even with several threads, and if the lambda throws the
  // next call tries again. RTLD_NOW makes an unresolved function fail here rather than in the
  // middle of a test.
  static void* lib = [] {
    std::string path = kttest::binDir() + "/libktbtrv.so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) throw std::runtime_error(dlerror());
    return h;
  }();
  return lib;
}

}  // namespace

BtrCallFn btrCall() {
  static auto fn = reinterpret_cast<BtrCallFn>(dlsym(library(), "BTRCALL"));
  return fn;
}

BtrCallIdFn btrCallId() {
  static auto fn = reinterpret_cast<BtrCallIdFn>(dlsym(library(), "BTRCALLID"));
  return fn;
}

// Low byte first: 0x0102 becomes 02 01.
std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

std::string le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }

uint32_t le32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Starts at the highest byte and shifts down to the lowest: 01 02 00 00 gives 0x0201, or 513. A
  // string too short for four bytes makes at() throw.
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s.at(at + i));
  return v;
}

std::string layout(uint16_t recordLength, uint16_t keys, const std::vector<Seg>& segs,
                   uint16_t fileFlags, const std::string& acs, uint16_t pageSize) {
  // The header comes to 16 bytes and each segment below to 16 more, so a layout with one key of
  // one segment is 32 bytes before any collating sequence.
  std::string s = le16(recordLength) + le16(pageSize) + le16(keys) + le32(0) + le16(fileFlags) +
                  le16(0) + le16(0);
  for (const auto& g : segs)
    s += le16(g.position) + le16(g.length) + le16(g.flags) + le32(0) + char(g.type) +
         char(g.nullValue) + le16(0) + char(g.keyNumber) + '\0';
  return s + acs;
}

std::string upperAcs() {
  // The literal is split because a hex escape takes as many hex digits as follow: joined, the C
  // and A of the name would be read as part of \xAC.
  std::string s =
      "\xAC"
      "CASENSEN";
  for (int c = 0; c < 256; ++c) s += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// The terminator is part of the string, so size() counts it. The length travels as one byte, so a
// path may have at most 254 characters.
std::string cname(const std::string& path) { return path + '\0'; }

int16_t create(const std::string& path, const std::string& sp, int8_t keyNum) {
  // Create leaves nothing open for the caller, so a block that lives for this one call is enough.
  uint8_t pos[128] = {};
  std::string data = sp, name = cname(path);
  uint32_t len = uint32_t(data.size());
  return btrCall()(14, pos, data.data(), &len, name.data(), uint8_t(name.size()), keyNum);
}

File::~File() {
  if (opened_) close();
}

int16_t File::raw(uint16_t op, void* data, uint32_t* len, void* k, uint8_t keyLen, int8_t keyNum) {
  if (client_.empty()) return btrCall()(op, pos, data, len, k, keyLen, keyNum);
  return btrCallId()(op, pos, data, len, k, keyLen, keyNum,
                     reinterpret_cast<const uint8_t*>(client_.data()));
}

int16_t File::open(const std::string& path, int8_t mode) {
  std::string name = cname(path);
  uint32_t len = 0;
  int16_t st = raw(0, nullptr, &len, name.data(), uint8_t(name.size()), mode);
  opened_ = st == 0;
  return st;
}

int16_t File::close() {
  // Cleared before the call, so the destructor does not close a second time even when this close
  // fails.
  opened_ = false;
  uint32_t len = 0;
  return raw(1, nullptr, &len, nullptr, 0, 0);
}

int16_t File::call(uint16_t op, int8_t keyNum, uint32_t capacity) {
  // The buffer grows to the capacity but is not cut to it, and capacity 0 means the data as it
  // stands. The length comes back through dataLen.
  if (capacity) data.resize(std::max<size_t>(capacity, data.size()));
  dataLen = capacity ? capacity : uint32_t(data.size());
  int16_t st = raw(op, data.data(), &dataLen, key.data(), uint8_t(key.size()), keyNum);
  // Cuts data to the length given back, so 4096 offered and 8 returned leaves 8 bytes. A returned
  // length beyond the buffer leaves data whole and shows only in dataLen.
  if (dataLen <= data.size()) data.resize(dataLen);
  return st;
}

int16_t File::insert(const std::string& record, int8_t keyNum) {
  data = record;
  return call(2, keyNum);
}

int16_t File::update(const std::string& record, int8_t keyNum) {
  data = record;
  return call(3, keyNum);
}

int16_t File::get(uint16_t op, int8_t keyNum, const std::string& keyValue, uint32_t capacity) {
  // Wiping the whole buffer keeps an earlier key from trailing the new one: le32(3) is sent as 03
  // 00 00 00 and 251 zeros.
  key.assign(255, '\0');
  key.replace(0, keyValue.size(), keyValue);
  data.assign(capacity, '\0');
  return call(op, keyNum, capacity);
}

std::string File::walk(int8_t keyNum, bool forward) {
  std::string out;
  // Next and previous continue from the place kept in the position block, not from the key, which
  // get clears each time. Any nonzero status ends the walk, so an error looks like a short result.
  for (int16_t st = get(forward ? 12 : 13, keyNum); st == 0; st = get(forward ? 6 : 7, keyNum))
    out += data.at(0);
  return out;
}

std::string File::stepWalk(bool forward) {
  std::string out;
  for (int16_t st = get(forward ? 33 : 34, 0); st == 0; st = get(forward ? 24 : 35, 0))
    out += data.at(0);
  return out;
}

uint32_t File::position() {
  data.assign(4, '\0');
  return call(22, 0, 4) == 0 ? le32At(data, 0) : 0;
}

// 12 zeros, two letters and a 16-bit number make 16 bytes. Slots count from 1, so clientId(1) ends
// in 00 00.
std::string clientId(uint16_t n) { return std::string(12, '\0') + "bb" + le16(uint16_t(n - 1)); }

int16_t clientCall(uint16_t op, const std::string& client) {
  uint8_t pos[128] = {};
  uint32_t len = 0;
  if (client.empty()) return btrCall()(op, pos, nullptr, &len, nullptr, 0, 0);
  return btrCallId()(op, pos, nullptr, &len, nullptr, 0, 0,
                     reinterpret_cast<const uint8_t*>(client.data()));
}

int python(const std::vector<std::string>& args, std::string* out, bool asNobody) {
  std::vector<std::string> argv = {"/usr/bin/python3"};
  // setpriv goes in front because it changes the user and group and then runs the rest of the line
  // as its command.
  if (asNobody)
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  argv.insert(argv.end(), args.begin(), args.end());
#ifdef KT_ASAN_RUNTIME
  // An uninstrumented python3 loads a library built with AddressSanitizer, whose runtime has to be
  // in the process first. Both settings last until runProgram has returned.
  kttest::ScopedEnv preload("LD_PRELOAD", KT_ASAN_RUNTIME);
  kttest::ScopedEnv options("ASAN_OPTIONS", "detect_leaks=0");
  return kttest::runProgram(argv, out);
#else
  return kttest::runProgram(argv, out);
#endif
}

std::string peer(const std::string& path, const std::vector<std::string>& cmds, bool asNobody) {
  std::vector<std::string> args = {KT_PEER_PY, kttest::binDir() + "/libktbtrv.so", path};
  args.insert(args.end(), cmds.begin(), cmds.end());
  std::string out;
  // ASSERT_EQ returns without a value and so cannot be used in a function that returns a string.
  EXPECT_EQ(python(args, &out, asNobody), 0) << out;
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: 0xAC as a signed char would shift to a negative index, while here
  // it gives "ac".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string shell(const std::string& path, const std::string& sql) {
  std::string out;
  kttest::runProgram({"/usr/bin/sqlite3", path, sql}, &out);
  return out;
}

std::string copyMismatches(const std::string& path) {
  // The left join keeps copies without a record, which then show a null rec.pos. "is not" treats
  // two nulls as equal, so a null tail on both sides is no mismatch.
  return shell(path,
               "select count(*) from k0 left join rec using (pos) where rec.pos is null or"
               " k0.ver is not rec.ver or k0.fixed is not rec.fixed or k0.tail is not rec.tail");
}

}  // namespace btrtest
