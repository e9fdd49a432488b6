// String built-ins of the "system" module.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpcase.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlbind.h"
#include "ktl/ktlbuiltins.h"
#include "ktl/ktldata.h"
#include "ktl/ktleval.h"
#include "ktl/ktlops.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "money/cp866lit.h"

namespace {

ScriptValue* arg(int32_t i) { return ktlBiArg(i); }

// The text of a STRING argument, else null.
const char* textArg(int32_t i) {
  // Null stands for an argument that is no STRING, while a STRING without a buffer reads as "".
  // Callers can thus tell a wrong type from an empty text.
  const ScriptValue* cell = arg(i);
  return cell->type == kValString ? (cell->s ? cell->s : "") : nullptr;
}

bool isInt(int32_t i, int32_t* v) { return ktlBiIntArg(i, v); }
int boolArg(int32_t i) { return ktlBiBoolArg(i); }

void retInt(int32_t v) { ktlSetRetVal(kValInteger, &v); }
void retText(const std::string& text) { ktlRetWorkText(text.data(), text.size()); }
void retEmpty() { ktlSetRetVal(kValString, ""); }

// The largest text the work buffer holds (capacity - 1).
int32_t workRoom() {
  const ScriptThreadState* st = ktlThreadState();
  // Before a work buffer exists, the default size sets the limit.
  if (!st || !st->workBuf) return std::max(kRunWorkBufSize - 1, 0);
  return std::max(st->workBufCapacity - 1, 0);
}

// The text into a cell of its own.
void setText(KtlTempCell* cell, const std::string& text) {
  // fillArray passes the same cell for piece after piece, so the previous text has to go first.
  ktlValClear(&cell->v);
  ktlValSet(&cell->v, kValString, text.c_str());
}

// The cells of a TArray replaced by the pieces.
void fillArray(void* object, const std::vector<std::string>& pieces) {
  ktlArrayClear(object);
  KtlTempCell cell;
  for (size_t i = 0; i < pieces.size(); ++i) {
    setText(&cell, pieces[i]);
    ktlArraySetElem(object, int32_t(i), &cell.v);
  }
}

// A new TArray with the given chunk sizes holding the pieces, in out;
// false when out of memory.
bool arrayOf(const std::vector<std::string>& pieces, int32_t first, int32_t growth,
             KtlTempCell* out) {
  TArray* a = ktlArrayNew(first, growth);
  if (!a) return false;
  ktlValClear(&out->v);
  ktlValSet(&out->v, kValObject, a);
  fillArray(a, pieces);
  return true;
}

// An Array variable takes the cells of a TArray through the data bindings.
void assignArrayVar(ScriptValue* ref, ScriptValue* content) {
  // The reference holds the symbol in ref.a and the variable's cell in ref.b; the null selector
  // addresses the whole variable.
  ktlBindings()->write(static_cast<ScriptSymbol*>(ref->ref.a),
                       static_cast<ScriptValue*>(ref->ref.b), nullptr, content);
}

bool isArrayObject(const ScriptValue* cell) {
  return cell->type == kValObject && ktlAsArray(cell->p) != nullptr;
}

void caseMapped(bool upper) {
  const char* s = textArg(0);
  if (!s) return retEmpty();
  int32_t n = 0;
  std::string text(s);
  // A positive count maps just the first n characters; zero, a negative or a missing one maps the
  // whole text. The mapping works on a copy, so the argument stays as it was.
  if (isInt(1, &n) && n > 0)
    upper ? cpStrNUpr(text.data(), size_t(n), cpKtOem) : cpStrNLwr(text.data(), size_t(n), cpKtOem);
  else
    upper ? cpStrUpr(text.data(), cpKtOem) : cpStrLwr(text.data(), cpKtOem);
  retText(text);
}

// The splitter's widths are limited to what the work buffer holds.
int32_t splitWidth(int32_t width) { return std::min(width, workRoom()); }

// s cut at every character of delims; with merge a run of delimiters is
// one and delimiters at the end leave no empty last piece.
std::vector<std::string> cutAtDelims(const char* s, const char* delims, bool merge) {
  std::vector<std::string> pieces;
  const char* p = s;
  while (true) {
    const size_t n = std::strcspn(p, delims);
    if (p[n] == '\0') {
      // "a,,b," cut at commas gives "a", "", "b", "" without merge and "a", "b" with it. A
      // delimiter at the very start still yields an empty first piece when merging.
      if (!(merge && n == 0 && p != s)) pieces.emplace_back(p, n);
      break;
    }
    pieces.emplace_back(p, n);
    p += n + 1;
    if (merge) p += std::strspn(p, delims);
  }
  return pieces;
}

// Row 0 has the names in the nominative, row 1 in the genitive used after a day number. The bytes
// are in the OEM page 866.
const char* const kMonths[2][12] = {
    {cp866Stored<cp866Lit("Январь")>.data(), cp866Stored<cp866Lit("Февраль")>.data(),
     cp866Stored<cp866Lit("Март")>.data(), cp866Stored<cp866Lit("Апрель")>.data(),
     cp866Stored<cp866Lit("Май")>.data(), cp866Stored<cp866Lit("Июнь")>.data(),
     cp866Stored<cp866Lit("Июль")>.data(), cp866Stored<cp866Lit("Август")>.data(),
     cp866Stored<cp866Lit("Сентябрь")>.data(), cp866Stored<cp866Lit("Октябрь")>.data(),
     cp866Stored<cp866Lit("Ноябрь")>.data(), cp866Stored<cp866Lit("Декабрь")>.data()},
    {cp866Stored<cp866Lit("Января")>.data(), cp866Stored<cp866Lit("Февраля")>.data(),
     cp866Stored<cp866Lit("Марта")>.data(), cp866Stored<cp866Lit("Апреля")>.data(),
     cp866Stored<cp866Lit("Мая")>.data(), cp866Stored<cp866Lit("Июня")>.data(),
     cp866Stored<cp866Lit("Июля")>.data(), cp866Stored<cp866Lit("Августа")>.data(),
     cp866Stored<cp866Lit("Сентября")>.data(), cp866Stored<cp866Lit("Октября")>.data(),
     cp866Stored<cp866Lit("Ноября")>.data(), cp866Stored<cp866Lit("Декабря")>.data()},
};

}  // namespace

namespace {

// The work buffer grown to length + 1 bytes when smaller; n is how much of
// the text fits (capacity - 1).  Null without a buffer.
char* workBufFor(size_t length, size_t* n) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return nullptr;
  const size_t want = length + 1;
  // Growing is skipped for sizes beyond int32_t, the type the buffer's capacity is kept in; the
  // text is then cut to what fits.
  if ((!st->workBuf || size_t(st->workBufCapacity) < want) && want <= size_t(INT32_MAX))
    ktlSetWorkBufSize(int32_t(want));
  if (!st->workBuf || st->workBufCapacity <= 0) return nullptr;
  *n = std::min(length, size_t(st->workBufCapacity - 1));
  return st->workBuf;
}

}  // namespace

void ktlRetWorkText(const char* text, size_t length) {
  size_t n = 0;
  char* buf = workBufFor(length, &n);
  if (!buf) return retEmpty();
  // memmove, because the text may overlap the buffer it is copied to.
  std::memmove(buf, text, n);
  buf[n] = '\0';
  ktlSetRetVal(kValString, buf);
}

void ktlBiStrLen() {
  const char* s = textArg(0);
  retInt(s ? int32_t(std::strlen(s)) : 0);
}

void ktlBiIndex() {
  const char* s = textArg(0);
  const char* sub = textArg(1);
  if (!s || !sub) return retInt(0);
  const int32_t length = int32_t(std::strlen(s));
  int32_t from = 1;
  // Positions count from 1, and length + 1, the empty tail, is still allowed. Any other start
  // falls back to 1 instead of failing.
  if (!isInt(2, &from) || from < 1 || from > length + 1) from = 1;
  const char* found = std::strstr(s + from - 1, sub);
  // The position is counted from the start of the whole text, not from the search start: "c" in
  // "abcabc" from 4 gives 6.
  retInt(found ? int32_t(found - s) + 1 : 0);
}

void ktlBiSubStr() {
  const char* s = textArg(0);
  int32_t start = 0;
  if (!s || !isInt(1, &start)) return retEmpty();
  const size_t length = std::strlen(s);
  // Checked before the unsigned subtraction below, which would wrap for a start past the end.
  if (start < 1 || size_t(start) > length) return retEmpty();
  size_t n = length - size_t(start - 1);
  int32_t count = 0;
  // Without a count the rest of the text is taken, and a negative count gives "". For "abcdef",
  // start 3 and count 2 give "cd".
  if (isInt(2, &count)) n = count < 0 ? 0 : std::min(n, size_t(count));
  ktlRetWorkText(s + start - 1, n);
}

void ktlBiStrBrk() {
  const char* s = textArg(0);
  const char* set = textArg(1);
  const char* found = s && set ? std::strpbrk(s, set) : nullptr;
  retInt(found ? int32_t(found - s) + 1 : 0);
}

void ktlBiTrim() {
  const char* s = textArg(0);
  if (!s) return retEmpty();
  // TRUE trims the start alone, FALSE the end alone, and without a BOOL both are trimmed. The
  // start loses blanks and tabs, the end line breaks as well.
  const int side = boolArg(1);
  size_t begin = 0, end = std::strlen(s);
  if (side != 0) begin = std::strspn(s, " \t");
  if (side != 1)
    while (end > begin && std::strchr("\t\n\r ", s[end - 1])) --end;
  ktlRetWorkText(s + begin, end - begin);
}

void ktlBiStrIsNumber() {
  const char* s = textArg(0);
  // Digits alone count: a sign, a point, a blank or an empty text gives FALSE.
  const uint8_t yes = s && *s && s[std::strspn(s, "0123456789")] == '\0';
  ktlSetRetVal(kValBool, &yes);
}

void ktlBiStrUpr() { caseMapped(true); }
void ktlBiStrLwr() { caseMapped(false); }

void ktlBiMkStr() {
  int32_t n = 0;
  if (!isInt(1, &n)) return retEmpty();
  const ScriptValue* ch = arg(0);
  // The fill character is a blank unless argument 0 is an INTEGER, taken as a character code, or a
  // STRING, whose first character is used.
  char c = ' ';
  if (ch->type == kValInteger)
    c = char(ch->i);
  else if (ch->type == kValString)
    c = ch->s ? ch->s[0] : '\0';
  size_t fits = 0;
  // The text is built directly in the work buffer. A negative count becomes 0 and gives "", and a
  // count beyond the buffer is cut to what fits.
  char* buf = workBufFor(size_t(std::max(n, 0)), &fits);
  if (!buf) return retEmpty();
  std::memset(buf, c, fits);
  buf[fits] = '\0';
  ktlSetRetVal(kValString, buf);
}

void ktlBiStrSet() {
  const char* s = textArg(0);
  int32_t pos = 0;
  // The result goes into the caller's first argument and nothing is returned. An empty text or a
  // position outside it leaves the variable alone.
  if (!s || !*s || !isInt(1, &pos)) return;
  const size_t length = std::strlen(s);
  if (pos < 1 || size_t(pos) > length) return;
  std::string text(s, std::min(length, size_t(workRoom())));
  // Tested again because the copy may have been cut to the work buffer's room.
  if (size_t(pos) > text.size()) return;
  const ScriptValue* value = arg(2);
  // A code 0 would end the text early: the length stays as it is.
  if (value->type == kValInteger && char(value->i) != '\0') {
    text[size_t(pos - 1)] = char(value->i);
  } else if (value->type == kValString && value->s) {
    // The value overwrites characters and cannot lengthen the text: "XYZ" at position 5 of
    // "abcdef" gives "abcdXY".
    const size_t n = std::min(std::strlen(value->s), text.size() - size_t(pos - 1));
    text.replace(size_t(pos - 1), n, value->s, n);
  }
  KtlTempCell cell;
  setText(&cell, text);
  ktlSetParm(0, &cell.v);
}

void ktlBiStrSubst() {
  const char* s = textArg(0);
  const char* what = textArg(1);
  const char* with = textArg(2);
  if (!s || !what || !with) return retEmpty();
  const size_t whatLength = std::strlen(what);
  // strstr finds an empty pattern at every position, so the loop below would never move on.
  if (whatLength == 0) return ktlRetWorkText(s, std::strlen(s));
  std::string text;
  for (const char* p = s;;) {
    const char* found = std::strstr(p, what);
    if (!found) {
      text.append(p);
      break;
    }
    text.append(p, size_t(found - p)).append(with);
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // replacing "aa" by "a" in "aaa" gives "aa".
    p = found + whatLength;
  }
  retText(text);
}

void ktlBiCodeFor() {
  const char* s = textArg(0);
  // The cast keeps characters above 127 positive, giving codes from 128 to 255; an empty text
  // gives 0.
  retInt(s ? int32_t(static_cast<unsigned char>(s[0])) : 0);
}

void ktlBiStrFor() {
  const ScriptValue* code = arg(0);
  if (code->type != kValInteger && code->type != kValBigInt) return retEmpty();
  // The low byte of the number is used, so 0 and 256 both lead to an empty text.
  const char c = char(ktlValIntOf(code));
  ktlRetWorkText(&c, c ? 1 : 0);
}

void ktlBiMonName() {
  int32_t month = 0;
  if (!isInt(0, &month) || month < 1 || month > 12) return retEmpty();
  const char* name = kMonths[boolArg(1) == 1 ? 1 : 0][month - 1];
  ktlRetWorkText(name, std::strlen(name));
}

void ktlBiStrSplit() {
  const char* s = textArg(0);
  ScriptValue* target = arg(1);
  int32_t width = 0;
  const bool arrayVar = target->type == kValArrayRef;
  // Needs a text, an INTEGER width and an Array variable or array object as target; otherwise the
  // answer is 0 and the target stays untouched.
  if (!s || !isInt(2, &width) || !(arrayVar || isArrayObject(target))) return retInt(0);
  // The first line is as wide as the others unless argument 3 says otherwise.
  int32_t first = width, minimum = 0;
  isInt(3, &first);
  isInt(4, &minimum);
  std::vector<std::string> lines;
  const int32_t n = ktlSplitText(s, splitWidth(first), splitWidth(width), &lines);
  // Short results are padded with empty lines up to the minimum asked for, itself limited to
  // kArrayMaxCells. The returned count includes the padding.
  const int32_t total = std::max(n, std::min(minimum, kArrayMaxCells));
  lines.resize(size_t(total));
  if (arrayVar) {
    KtlTempCell content;
    if (!arrayOf(lines, total, kArrayGrowth, &content)) return retInt(0);
    assignArrayVar(target, &content.v);
  } else {
    fillArray(target->p, lines);
  }
  retInt(total);
}

void ktlBiASize() {
  ScriptValue* target = arg(0);
  int32_t n = -1;
  // A size outside 0 to 10000 is ignored and the call just reports the current one. The result is
  // the size before any change.
  const bool resize = isInt(1, &n) && n >= 0 && n <= 10000;
  if (target->type == kValArrayRef) {
    // What the variable held: its bindings answer it as an array object.
    KtlTempCell before;
    ktlBindings()->read(static_cast<ScriptSymbol*>(target->ref.a),
                        static_cast<ScriptValue*>(target->ref.b), nullptr, &before.v);
    // The binding may answer with an array object or with a reference to the variable, and the
    // size is read accordingly; anything else counts as 0.
    const int32_t count = isArrayObject(&before.v) ? ktlArraySize(before.v.p)
                          : before.v.type == kValArrayRef
                              ? ktlArrayVarSize(static_cast<ScriptValue*>(before.v.ref.b))
                              : 0;
    if (resize) {
      KtlTempCell content;
      if (!arrayOf({}, std::max(n, 1), kArrayGrowth, &content)) return retInt(count);
      // Asking for the last cell is done for its effect on the array; the element itself is not
      // used.
      if (n > 0) ktlArrayElem(content.v.p, n - 1);
      assignArrayVar(target, &content.v);
    }
    return retInt(count);
  }
  if (!isArrayObject(target)) return retInt(0);
  const int32_t count = ktlArraySize(target->p);
  if (resize) {
    // Resizing does not keep the old cells: the array is emptied before it gets its new size.
    ktlArrayClear(target->p);
    if (n > 0) ktlArrayElem(target->p, n - 1);
  }
  retInt(count);
}

void ktlBiStrSplit2() {
  const char* s = textArg(0);
  const ScriptValue* shape = arg(1);
  const int second = boolArg(2);
  std::vector<std::string> pieces;
  int32_t width = 0;
  // Argument 1 selects the method: an INTEGER is a line width, a STRING a set of delimiters.
  if (s && isInt(1, &width)) {
    if (second == 1) {
      // With TRUE as third argument the text is cut strictly by count, "abcdefg" at 3 into "abc",
      // "def", "g". The step is at least 1, or the loop would not advance.
      const size_t step = size_t(std::clamp(width, 1, std::max(workRoom(), 1)));
      for (size_t at = 0, length = std::strlen(s); at < length; at += step)
        pieces.emplace_back(s + at, std::min(step, length - at));
    } else {
      int32_t first = width;
      isInt(2, &first);
      ktlSplitText(s, splitWidth(first), splitWidth(width), &pieces);
    }
    int32_t minimum = 0;
    // The minimum number of pieces applies to both width forms, not to cutting at delimiters.
    if (isInt(3, &minimum) && minimum > int32_t(pieces.size()))
      pieces.resize(size_t(std::min(minimum, kArrayMaxCells)));
  } else if (s && *s && shape->type == kValString && shape->s && *shape->s) {
    pieces = cutAtDelims(s, shape->s, second == 1);
  }
  KtlTempCell array;
  // Arguments that fit neither form still return an array, an empty one.
  if (arrayOf(pieces, 10, 10, &array)) ktlSetRetCell(&array.v);
}

void ktlBiSetDelim() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  const char* delims = textArg(0);
  // Without a STRING argument the call is a query and the stored delimiters are returned.
  if (!delims) return ktlSetRetVal(kValString, st->delimiters);
  // Longer sets are cut to the field's size, leaving room for the closing zero.
  const size_t n = std::min(std::strlen(delims), sizeof st->delimiters - 1);
  std::memcpy(st->delimiters, delims, n);
  st->delimiters[n] = '\0';
  // Both options are set anew with the delimiters: one that is not passed as TRUE is switched off.
  st->delimiterOptions[0] = boolArg(1) == 1;
  st->delimiterOptions[1] = boolArg(2) == 1;
}
