/*
 * Looks up escape sequences by code and runs their dictionary screen, both through the
 * process-wide escSeqFile. escSeqGet and escSeqDict note whether the file was open on entry and
 * close it only when they opened it themselves, so a caller that holds it open keeps it. The
 * screen has two uses: picking, with pickKeys and setPickMode, and editing, where checkRecord
 * judges the record and reports refused codes.
 */
#include "ui/data/dict/escseq.h"

#include <algorithm>
#include <cstring>

#include "btrv/btrvfile.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/dict/dictfile.h"
#include "ui/dialog/msgboxes.h"
#include "ui/panel/panelbits.h"
#include "ui/tools/toolsdirs.h"
#include "ui/tools/toolsreslib.h"

BtrvFile* escSeqFile = nullptr;

namespace {

constexpr uint32_t kKeyLen = 15;
constexpr int32_t kReadOnly = -2;
constexpr int32_t kNotFound = 4, kDuplicate = 5, kKeyChanged = 10;
constexpr BtrvOp kGetEqual = 5;
constexpr uint32_t kPickFlags = 262;
constexpr uint8_t kShownOnly = 2;
constexpr auto kDictText = cp866Lit("S_SEQNS");
constexpr auto kPickStatus = cp866Lit(" ~F1~ Помощь ~F4~ Поиск ~Enter~ Выбор  ~Esc~ Отказ");
constexpr auto kEmptyFields = cp866Lit("Поля \"Код\" и \"Наименование\" должны быть заполнены");
constexpr auto kTaken = cp866Lit("Последовательность с таким кодом уже есть");
constexpr auto kFixedCode = cp866Lit("Поле \"Код\" не может быть изменено");

// The file's name: "escseq.dbt" of the tools folder when it is there.
const char* fileName() {
  // The path serves only the existence test; the bare name is returned because dictOpenFile puts
  // the tools folder in front itself.
  char path[kToolsPathMax];
  if (toolsDbtName(path, sizeof path, "escseq.dbt") == 0 && fsExists(path)) return "escseq.dbt";
  return "escseq.def";
}

// A text of blanks only, or none, within its field.
bool blank(const char* text, std::size_t size) {
  const char* end = std::find(text, text + size, '\0');
  return std::all_of(text, end, [](char c) { return c == ' '; });
}

// A field may fill all its bytes without a zero. A full 160-byte sequence is copied whole and then
// its last byte becomes the zero, leaving 159 characters, so out needs size bytes.
void copyText(char* out, const char* text, std::size_t size) {
  const std::size_t n = std::find(text, text + size, '\0') - text;
  std::memcpy(out, text, n);
  out[n < size ? n : size - 1] = 0;
}

// Status 0 checks that both texts are filled and answers 1 to refuse. The two key errors answer 0
// once their own message was shown; other statuses go back unchanged.
int checkRecord(BrowsePanel* browser, int status) {
  const auto* r = static_cast<const EscSeqRecord*>(browser->browse.file->data);
  switch (status) {
    case 0:
      if (!blank(r->code, sizeof r->code) && !blank(r->name, sizeof r->name)) return 0;
      msgBox(kEmptyFields.data());
      return 1;
    case kDuplicate:
      msgBox(kTaken.data());
      return 0;
    case kKeyChanged:
      msgBox(kFixedCode.data());
      return 0;
    default:
      return status;
  }
}

// Enter is turned into kDictChosen, the value escSeqDict compares the result of browseRun with.
int pickKeys(Panel* rowPanel, int key) {
  if (key == kKeyEnter) return kDictChosen;
  if (dictDropsKey(key)) return 0;
  return browseKeyProc(rowPanel, key);
}

void setPickMode(BrowsePanel* browser) {
  Panel& p = browser->panel;
  p.flags = kPickFlags;
  p.statusText = kPickStatus.data();
  // Only the low four bits of the kind are replaced, the high four stay: 0x35 becomes 0x32.
  if (p.fieldCount > 0)
    p.fields[0].kind = static_cast<uint8_t>((p.fields[0].kind & 0xF0) | kShownOnly);
  for (int i = 1; i < p.fieldCount && i < 3; ++i) p.fields[i].kind |= kKindSkip;
}

}  // namespace

int32_t escSeqOpen(int32_t mode) {
  return dictOpenFile(&escSeqFile, fileName(), mode, sizeof(EscSeqRecord), kKeyLen);
}

int32_t escSeqGet(const char* code, char* sequence) {
  if (sequence) sequence[0] = 0;
  // The longest code accepted has 14 characters, which leaves room for the zero in the 15-byte
  // key.
  if (!code || !*code || std::strlen(code) >= kKeyLen) return kNotFound;
  const bool wasOpen = escSeqFile != nullptr;
  if (int32_t status = escSeqOpen(kReadOnly)) return status;
  // The whole key is cleared first, so that a shorter code is not followed by bytes of an earlier
  // key.
  std::memset(escSeqFile->key, 0, kKeyLen);
  std::memcpy(escSeqFile->key, code, std::strlen(code));
  const int32_t status = btrvGetOp(escSeqFile, kGetEqual);
  const auto* r = static_cast<const EscSeqRecord*>(escSeqFile->data);
  // This copy must come before the close, since r points into the file's own buffer.
  if (status == 0 && sequence) copyText(sequence, r->sequence, sizeof r->sequence);
  if (!wasOpen) btrvClose(&escSeqFile);
  return status;
}

int32_t escSeqDict(char* code, char* sequence) {
  const bool picking = code != nullptr;
  const bool wasOpen = escSeqFile != nullptr;
  if (escSeqOpen(picking ? kReadOnly : 0) != 0) {
    btrvShowError(kDictText.data());
    return 0;
  }
  ResLib* library = toolsResLib();
  BrowsePanel* browser = library ? browseLoadPanel(library, "S_SEQNS") : nullptr;
  if (browser) {
    auto* r = static_cast<EscSeqRecord*>(escSeqFile->data);
    BrowseSetup setup{};
    setup.userProc = picking ? pickKeys : nullptr;
    setup.file = escSeqFile;
    setup.records.onInsert = checkRecord;
    setup.records.onUpdate = checkRecord;
    void* const values[] = {r->code, r->name, r->sequence};
    browseInit(browser, setup, values, 3);
    // The columns cover the whole record: a change anywhere in it counts.
    browser->browse.extent = sizeof(EscSeqRecord);
    if (picking) {
      setPickMode(browser);
      if (browseRun(browser) == kDictChosen) {
        const BrowseExt& e = browser->browse;
        // The saved record is preferred when there is one. Both sources belong to the browser or
        // the file, so the copies are made before browseFree and the close.
        const auto* chosen =
            static_cast<const EscSeqRecord*>(e.savedRecord ? e.savedRecord : e.file->data);
        copyText(code, chosen->code, sizeof chosen->code);
        if (sequence) copyText(sequence, chosen->sequence, sizeof chosen->sequence);
      }
    } else {
      browseRunSelect(browser);
    }
    browseFree(browser);
  }
  // An answer of 0 does not mean that something was chosen: a failed open and a list left without
  // a choice can give it too, and code then stays untouched.
  return wasOpen ? 0 : btrvClose(&escSeqFile);
}
