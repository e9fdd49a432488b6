// Help text groups: reading, freeing and writing, and the two scrambling
// helpers.  A group's counts and lengths come from the file; none may reach
// past the record's data.
#include <cstdlib>
#include <cstring>

#include "res/resinternal.h"
#include "res/resobfuscation.h"

namespace {

// Shared by reading and writing of every group, so two groups cannot be processed interleaved.
size_t keyPosition = 0;

// Reads n bytes of the record's data, refusing to pass its end.
bool take(ResLib* lib, int64_t* left, void* out, int64_t n) {
  // n may come from the file, so it is held against what is left of the record before the read.
  if (n < 0 || n > *left) return false;
  *left -= n;
  return resReadNext(lib->fd, out, static_cast<size_t>(n));
}

// XOR is its own inverse, so resLibWriteTexts uses this to scramble as well. It uses up one key
// byte per character, so texts must be processed in file order.
void unscramble(char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(text[i] ^ resLibKeyNext());
}

int readItems(ResLib* lib, ResTextGroup* group, int64_t* left) {
  int16_t count = 0;
  // Each item needs at least its 6-byte head, so an impossible count is refused before memory is
  // asked for: with 20 bytes left after the count, 3 items pass and 4 do not.
  if (!take(lib, left, &count, sizeof count) || count < 0 || int64_t{count} * 6 > *left)
    return kResRead;
  // Zeroed memory leaves text null in items without one, and the extra element keeps the request
  // nonzero for an empty group.
  group->items =
      static_cast<ResTextItem*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(ResTextItem)));
  if (!group->items) return kResRead;
  for (int i = 0; i < count; ++i) {
    int16_t head[3] = {};
    if (!take(lib, left, head, sizeof head) || head[2] < 0 || head[2] > *left) return kResRead;
    // Counted before its text is read, so that resLibFreeTexts also frees the text of an item that
    // failed halfway.
    ResTextItem& item = group->items[group->count++];
    item.value1 = head[0];
    item.value2 = head[1];
    if (head[2] == 0) continue;
    item.text = static_cast<char*>(std::malloc(static_cast<size_t>(head[2]) + 1));
    if (!item.text || !take(lib, left, item.text, head[2])) return kResRead;
    // The key runs on from text to text: lengths 3 and 4 take key steps 0 to 2 and 3 to 6.
    unscramble(item.text, static_cast<size_t>(head[2]));
    item.text[head[2]] = '\0';
  }
  return 0;
}

int readLinks(ResLib* lib, ResTextGroup* group, int64_t* left) {
  int16_t count = 0;
  if (!take(lib, left, &count, sizeof count) || count < 0 || int64_t{count} * 6 > *left)
    return kResRead;
  if (count == 0) return 0;
  group->links = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count) * 6));
  if (!group->links || !take(lib, left, group->links, int64_t{count} * 6)) return kResRead;
  // Set after the read succeeded; on failure linkCount stays 0, while links may already hold
  // memory to be freed.
  group->linkCount = count;
  return 0;
}

}  // namespace

void resLibKeyReset() { keyPosition = 0; }

uint8_t resLibKeyNext() {
  uint8_t b = kResTextKey[keyPosition];
  keyPosition = (keyPosition + 1) % kResTextKey.size();
  return b;
}

// One fixed mask byte for the whole buffer, so a second call restores it; the running key is not
// touched.
void resLibMaskBuffer(void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < n; ++i) p[i] ^= kResIndexMask;
}

// Runs as a reader: the load state must describe this record and the file offset must stand at its
// data. On failure the group may be partly filled, and the caller frees it.
int resLibReadTexts(ResLib* lib, ResTextGroup* group) {
  *group = ResTextGroup{};
  resLibKeyReset();
  int64_t left = resLibCurrentSize();
  int rc = readItems(lib, group, &left);
  return rc != 0 ? rc : readLinks(lib, group, &left);
}

// Pointers and counts are cleared, so a second call frees nothing.
void resLibFreeTexts(ResTextGroup* group) {
  std::free(group->links);
  group->links = nullptr;
  group->linkCount = 0;
  for (int i = 0; group->items && i < group->count; ++i) std::free(group->items[i].text);
  std::free(group->items);
  group->items = nullptr;
  group->count = 0;
}

int hlpLibLoadTexts(ResLib* lib, int topic, ResTextGroup* group) {
  *group = ResTextGroup{};
  int rc = hlpLibLoad(lib, topic, group, [](ResLib* l, void* out) {
    return resLibReadTexts(l, static_cast<ResTextGroup*>(out));
  });
  // Covers a group read halfway; when the search itself failed the group is still empty and this
  // does nothing.
  if (rc != 0) resLibFreeTexts(group);
  return rc;
}

// Runs as a writer under writeRecord, which gives the space back when an error is answered here,
// even after some items were put.
int resLibWriteTexts(ResLib* lib, void* groupArg) {
  const auto* group = static_cast<const ResTextGroup*>(groupArg);
  // The counts are stored in 16 bits, so larger ones are refused rather than cut.
  if (group->count < 0 || group->count > INT16_MAX || group->linkCount < 0 ||
      group->linkCount > INT16_MAX)
    return kResBadSize;
  // The key has to start where resLibReadTexts starts it, or the texts would not read back.
  resLibKeyReset();
  auto count = static_cast<int16_t>(group->count);
  int rc = resLibPut(lib, &count, sizeof count);
  for (int i = 0; rc == 0 && i < group->count; ++i) {
    const ResTextItem& item = group->items[i];
    size_t len = item.text ? std::strlen(item.text) : 0;
    if (item.value1 < INT16_MIN || item.value1 > INT16_MAX || item.value2 < INT16_MIN ||
        item.value2 > INT16_MAX || len > INT16_MAX)
      return kResBadSize;
    int16_t head[3] = {static_cast<int16_t>(item.value1), static_cast<int16_t>(item.value2),
                       static_cast<int16_t>(len)};
    // Scrambling works on a copy, so the caller's group keeps its plain text.
    std::string text(item.text ? item.text : "", len);
    unscramble(text.data(), len);
    rc = resLibPut(lib, head, sizeof head);
    if (rc == 0) rc = resLibPut(lib, text.data(), static_cast<int32_t>(len));
  }
  auto links = static_cast<int16_t>(group->linkCount);
  if (rc == 0) rc = resLibPut(lib, &links, sizeof links);
  if (rc == 0 && links > 0) rc = resLibPut(lib, group->links, int32_t{links} * 6);
  return rc;
}

int hlpLibWriteTexts(ResLib* lib, int topic, const ResTextGroup* group) {
  // The cast only fits the writer's void* argument; resLibWriteTexts turns it back to const. -1
  // declares no size.
  return hlpLibWrite(lib, topic, const_cast<ResTextGroup*>(group), resLibWriteTexts, -1);
}
