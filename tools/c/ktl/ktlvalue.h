// Value cells of the script language and the type table.
//
// Every script value is one ScriptValue: a type code and a 16-byte payload.
// Numbers keep the layout of the compiled-module cell (word A at byte 0,
// word B at 4, a 16-bit word at 8); pointers sit at byte 0, the two words of
// a reference or binding instance at 0 and 8.  What a payload owns (a
// counted string buffer, an object reference, a NUMERIC block from the
// thread's pool, a binding instance) is dropped only by the type's clear
// handler, so a cell is cleared before it is overwritten or given up.
//
// Strings: a STRING payload points 4 bytes into a block holding a signed
// 32-bit reference count, the text and its terminator.  Copies share the
// block; a shared text is never changed.  Clear and compare accept a null
// text; everything else expects one.
//
// Texts: toText writes the text form into the calling thread's work buffer
// (ktlWorkBuf), growing it as needed and never past its capacity; the flags
// it used are kept in the thread state (lastTextFlags).  Operations that
// need a thread state use the current one (ktlThreadState); text forms,
// NUMERIC payloads and the money mode need one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numeric/ext80.h"
#include "numeric/numeric96.h"

enum ScriptValType : uint8_t {
  kValUndefined = 0,
  kValInteger = 1,
  kValMoney = 2,
  kValDouble = 3,
  kValMoneyL = 4,
  kValDoubleL = 5,
  kValString = 6,
  kValBool = 7,
  kValBang = 8,  // "!!!!", handled like UNDEFINED
  kValDate = 9,
  kValTime = 10,
  kValBtFileRef = 11,
  kValBtFileInst = 12,
  kValStrucRef = 13,
  kValStrucInst = 14,
  kValArrayRef = 15,
  kValArrayInst = 16,
  kValTxtFileRef = 17,
  kValTxtFileInst = 18,
  kValObject = 19,
  kValProcRef = 20,
  kValDbfFileRef = 21,
  kValDbfFileInst = 22,
  kValDateTime = 23,
  kValMemAddr = 24,
  kValMethodRef = 25,
  kValSpecVal = 26,
  kValDecimal = 27,
  kValNumeric = 28,
  kValBigInt = 29,
};
inline constexpr int kValTypeCount = 30;

struct ScriptValue {
  uint8_t type;
  uint8_t pad[7];
  union {
    uint8_t bytes[16];
    int32_t i;       // INTEGER, SPECVAL, word A
    int64_t i64;     // BIGINT, the money types (FDecimal_t raw)
    double d;        // DOUBLE
    char* s;         // STRING: the text inside its counted buffer
    void* p;         // OBJECT, PROCREF, MEMADDR, STRUCINST buffer
    Numeric96_t* n;  // NUMERIC
    struct {
      void* a;  // a reference's symbol, an instance's first word, METHODREF's object
      void* b;  // a reference's instance, an instance's second word
    } ref;
    struct {
      uint32_t a;  // DATE, DATETIME's date
      uint32_t b;  // DATETIME's time
    } w;
  };
};
static_assert(sizeof(ScriptValue) == 24, "a cell is 24 bytes");
static_assert(offsetof(ScriptValue, bytes) == 8, "the payload follows the type and its padding");

// Text format of toText: two words for the caller, width (0 = no field),
// precision (-1 = the thread's default), flags, one more word for the
// caller.  The handlers read only width, precision and flags.
struct ScriptTextFormat {
  int32_t user1;
  int32_t user2;
  int32_t width;
  int32_t precision;
  int32_t flags;
  int32_t user3;
};

// Text flags.
inline constexpr int32_t kTxtAlignMask = 0x3;  // 1 left, 2 right, 3 centred; 0 the type's
inline constexpr int32_t kTxtAlignLeft = 1;
inline constexpr int32_t kTxtAlignRight = 2;
inline constexpr int32_t kTxtAlignCentre = 3;
inline constexpr int32_t kTxtThousands = 0x4;
inline constexpr int32_t kTxtOverflowMask = 0x18;  // 1 cut, 2 '*', 3 as is; 0 the type's
inline constexpr int32_t kTxtOverflowCut = 0x08;
inline constexpr int32_t kTxtOverflowStars = 0x10;
inline constexpr int32_t kTxtLongForm = 0x40;
inline constexpr int32_t kTxtBlankZero = 0x100;
inline constexpr int32_t kTxtMoneyDash = 0x200;
inline constexpr int32_t kTxtHex = 0x800;
inline constexpr int32_t kTxtZeroPad = 0x1000;
inline constexpr int32_t kTxtEmptyUndefined = 0x8000;

using ScriptInitFn = void (*)(ScriptValue* cell);
using ScriptCopyFn = void (*)(const ScriptValue* source, ScriptValue* target);
using ScriptClearFn = void (*)(ScriptValue* cell);
using ScriptCompareFn = int (*)(const ScriptValue* a, const ScriptValue* b);
using ScriptToTextFn = void (*)(ScriptValue* cell, ScriptTextFormat* format);
using ScriptSetFn = void (*)(ScriptValue* cell, const void* native);
using ScriptGetFn = void (*)(const ScriptValue* cell, void* native);

// One entry of the type table, in code order.  The weights order the
// operands of the two-operand operators: the first in money modes 0 and 1,
// the second in money mode 2.
struct ScriptTypeInfo {
  uint8_t flag;  // 1 for DECIMAL only; nothing reads it
  uint8_t code;
  const char* name;
  const char* oldName;
  uint16_t weight;
  uint16_t weightMode2;
  ScriptInitFn init;
  ScriptCopyFn copy;
  ScriptClearFn clear;
  ScriptCompareFn compare;
  ScriptToTextFn toText;
  ScriptSetFn set;
  ScriptGetFn get;
};

// The native forms that set takes and get gives for the types without a
// plain C type: a reference or binding instance, a method reference and a
// record binding.
struct KtlRefPair {
  void* symbol;
  void* instance;
};
struct KtlMethodRef {
  void* object;
  int32_t member;
};
struct KtlStrucBinding {
  void* buffer;
  uint8_t owned;  // 1: the cell frees the buffer when it is cleared
};

const ScriptTypeInfo* ktlTypeInfo(const ScriptValue* cell);
const ScriptTypeInfo* ktlTypeInfoOf(int type);
// Exact and case-sensitive; 0 for a name that is no type.  In money mode 2
// "MONEY", "DECIMAL" and "MONEYL" name NUMERIC and the money types answer
// only to their old names; "DOUBLEL" is DOUBLE in every mode.
int ktlTypeByName(const char* name);

// The types whose cells own nothing: copied by their bytes, cleared by
// setting their type (every type but STRING, the binding instances,
// STRUCINST, OBJECT and NUMERIC).
inline constexpr uint32_t kValPlainTypes = 0x2fb2afbf;
inline bool ktlValIsPlain(int type) {
  return unsigned(type) < 32 && ((kValPlainTypes >> type) & 1) != 0;
}
// ktlValClear with the plain types done in line.
inline void ktlValClearIn(ScriptValue* cell);

void ktlValInit(ScriptValue* cell);
void ktlValInitAs(ScriptValue* cell, int type);
void ktlValClear(ScriptValue* cell);

inline void ktlValClearIn(ScriptValue* cell) {
  if (ktlValIsPlain(cell->type))
    cell->type = kValUndefined;
  else
    ktlValClear(cell);
}
// Copying a cell onto itself leaves it as it is.
void ktlValCopy(const ScriptValue* source, ScriptValue* target);
void ktlValMove(ScriptValue* source, ScriptValue* target);
// The target must own nothing.
void ktlValMoveRaw(ScriptValue* source, ScriptValue* target);
// 1 when the types differ, else the type's compare (0 equal).
int ktlValCompare(const ScriptValue* a, const ScriptValue* b);
// The cell must own nothing.
void ktlValSet(ScriptValue* cell, int type, const void* native);
void ktlValGet(const ScriptValue* cell, void* native);
void ktlValToText(ScriptValue* cell, ScriptTextFormat* format);
// toText, then at most size - 1 bytes of the text into buffer, terminated.
void ktlValToTextBuf(ScriptValue* cell, int32_t width, int32_t precision, int32_t flags,
                     char* buffer, size_t size);

// The counted string block behind a STRING payload: a new block with count
// 1 holding a copy of the text (ktlAllocOrThrow), and its count.
char* ktlStrNew(const char* text, size_t length);
int32_t ktlStrRefCount(const char* text);

// The NUMERIC payload of the cell: a cell of another type is cleared and
// made NUMERIC with a block from the thread's pool (contents as the pool
// left them: the caller writes them).  Release gives the block back and
// leaves the cell UNDEFINED.
Numeric96_t* ktlValNumeric(ScriptValue* cell);
void ktlValNumericRelease(ScriptValue* cell);

// The OBJECT clear handler of the calling thread's state: releasing (on,
// the start) or plain, which only marks the cell UNDEFINED.  Module
// clean-up turns release off while it runs a clean-up routine.
void ktlSetObjRelease(bool on);
bool ktlObjReleaseOn();

// What the data bindings add to their reference and instance types: share
// takes a further reference for a copied instance, release drops one when
// the cell is cleared, target names the file or structure a reference's
// symbol stands for.  Each may be null.
struct KtlBindingOps {
  void (*share)(ScriptValue* cell);
  void (*release)(ScriptValue* cell);
  const char* (*target)(const ScriptValue* cell);
};
void ktlSetBindingOps(int type, const KtlBindingOps* ops);

// Text finishing after the raw text is in the work buffer: message 43,
// MONEY's dash, thousands separators, width with overflow and padding,
// blank when zero.
void ktlTextFinish(int32_t width, int32_t flags, int type, ScriptValue* cell);
// x adjusted so that "%.*f" with p digits rounds a 5 in the next place away
// from zero (p 0 to 9).
double ktlRoundForText(double x, int p);

// The money mode of the calling thread's state (0 without one).
int ktlMoneyMode();
