// The editor request bodies (sedrequest.h).
#include "edit/remote/sedrequest.h"

#include <cstring>

#include "ui/term/conterm.h"

namespace {

// Packs editor operations and edit-manager requests into byte strings and reads them back, then
// edTermRequest carries a body to the terminal and returns its reply. The parsers check the length
// before reading a field and fill the caller's structure only once the whole body has been read.
// The header sizes are sums of the fixed fields: 1 + 4 + 4 bytes for an operation, 1 + 4 for the
// edit manager.
constexpr std::size_t kSedHeader = 9;
constexpr std::size_t kEdmHeader = 5;

void appendI32(std::string& body, int32_t value) {
  unsigned char bytes[4];
  sedPutI32(bytes, value);
  body.append(reinterpret_cast<const char*>(bytes), 4);
}

void appendText(std::string& body, const char* text) {
  // A null text is written as its NUL alone, so the reader still finds the field.
  if (text) body += text;
  body += '\0';
}

// The NUL-terminated text at `at`, which ends before `size`; false without
// its NUL.
bool readText(const unsigned char* p, std::size_t size, std::size_t* at, std::string* text) {
  // Moves the position past the NUL on success, so a second call reads the next text. The search
  // is limited to the bytes left, and a position at the very end is refused.
  if (*at >= size) return false;
  const void* nul = std::memchr(p + *at, 0, size - *at);
  if (!nul) return false;
  const std::size_t end = static_cast<const unsigned char*>(nul) - p;
  text->assign(reinterpret_cast<const char*>(p + *at), end - *at);
  *at = end + 1;
  return true;
}

}  // namespace

int32_t sedGetI32(const unsigned char* p) {
  // The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more shifted as
  // an int would reach the sign bit.
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

void sedPutI32(unsigned char* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string sedRequestBody(int op, int32_t argument, uint32_t handle, const char* text,
                           const char* text2) {
  // Operation 4 with the text "a.txt" gives 1 + 4 + 4 + 6 = 15 bytes.
  std::string body(1, static_cast<char>(op));
  appendI32(body, argument);
  appendI32(body, static_cast<int32_t>(handle));
  appendText(body, text);
  if (op == kSedOpAddError) appendText(body, text2);
  return body;
}

bool sedRequestParse(const void* body, std::size_t size, SedRequest* request) {
  const auto* p = static_cast<const unsigned char*>(body);
  // The shortest body is 10 bytes: the header and the NUL of an empty text.
  if (!p || size < kSedHeader + 1) return false;
  SedRequest r;
  r.op = p[0];
  r.argument = sedGetI32(p + 1);
  r.handle = static_cast<uint32_t>(sedGetI32(p + 5));
  std::size_t at = kSedHeader;
  if (!readText(p, size, &at, &r.text)) return false;
  if (r.op == kSedOpAddError && !readText(p, size, &at, &r.text2)) return false;
  *request = std::move(r);
  return true;
}

bool sedReplyParse(int op, const void* reply, std::size_t size, SedAnswer* answer) {
  const auto* p = static_cast<const unsigned char*>(reply);
  // The size test comes first, because reading the status needs 4 bytes.
  if (!p || size <= 3 || sedGetI32(p) != 0) return false;
  if (op == kSedOpCreate) {
    if (size < 8) return false;
    if (answer) answer->handle = sedGetI32(p + 4);
  } else if (op == kSedOpCurrentFile && answer) {
    const char* name = reinterpret_cast<const char*>(p + 4);
    // Bounded by the reply's end, as the name may come without a NUL: a 12-byte reply gives at
    // most 8 characters.
    answer->text.assign(name, strnlen(name, size - 4));
  }
  return true;
}

std::string edmRequestBody(int kind, int32_t value, const char* appName, const char* macroPath) {
  std::string body(1, static_cast<char>(kind));
  appendI32(body, value);
  if (kind == kEdmStart) {
    appendText(body, appName);
    if (value & kEdmMacroPath) appendText(body, macroPath);
  }
  return body;
}

bool edmReplyParse(int kind, const void* reply, std::size_t size, int32_t* value) {
  const auto* p = static_cast<const unsigned char*>(reply);
  if (!p || size <= 3) return false;
  const int32_t first = sedGetI32(p);
  // The first i32 is the value itself here, not a status, so a non-zero one is still success.
  if (kind == kEdmDesignerHandle) {
    if (value) *value = first;
    return true;
  }
  return first == 0;
}

bool edmAsyncParse(const void* body, std::size_t size, EdmAsyncRequest* request) {
  const auto* p = static_cast<const unsigned char*>(body);
  if (!p || size < kEdmHeader) return false;
  EdmAsyncRequest r;
  r.kind = static_cast<char>(p[0]);
  r.value = sedGetI32(p + 1);
  std::size_t at = kEdmHeader;
  // A body of exactly 5 bytes leaves the text empty; once a sixth byte is there, a NUL is
  // required.
  if (size > at && !readText(p, size, &at, &r.text)) return false;
  *request = std::move(r);
  return true;
}

bool edTermRequest(int32_t procedure, const std::string& body, std::string* reply) {
  void* request = conTermAllocRequest(body.size(), kEditorModule, procedure);
  if (!request) return false;
  std::memcpy(request, body.data(), body.size());
  int32_t size = static_cast<int32_t>(body.size());
  // The size goes in as the body's length and is read afterwards as the reply's.
  const void* answer = conTermCall(request, &size);
  const bool got = answer && size >= 0;
  // Copied before the request is freed, so the caller keeps no pointer into the channel's memory.
  if (got) reply->assign(static_cast<const char*>(answer), static_cast<std::size_t>(size));
  conTermFreeRequest(request);
  return got;
}
