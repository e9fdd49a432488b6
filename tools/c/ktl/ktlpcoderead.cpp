// The compiled-module reader: the header, the name and imports, then the
// body and the tables in two reads; the body is decoded through a
// bounds-checked cursor into the records compiling the source builds.
// A reference to a symbol written later is patched once every symbol of
// the file stands.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files/fsname.h"
#include "ktl/ktlcall.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlnameindex.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlpcodectx.h"
#include "ktl/ktlpcodefmt.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "os/osfile.h"

namespace {

constexpr int32_t kErrFileAccess = 66;
constexpr int32_t kErrFormat = 67;
constexpr int32_t kErrMemory = 68;
constexpr int32_t kErrIndex = 69;
constexpr int32_t kErrBadRef = 70;
// Blocks are read in steps of this size, so that a size the file does not
// hold ends in a short read before it is allocated.
constexpr size_t kReadStep = size_t(1) << 26;
// Bounds the exponent of a stored NUMERIC in cell(), which takes 0 to 28 inclusive.
constexpr int16_t kMaxNumericScale = 28;

// Never returns, so the code after a failed check can rely on the condition having held. A null
// text is reported as an empty one.
[[noreturn]] void fail(int32_t code, const char* text) {
  ktlRaiseError(code, text ? text : "");
  // Without a trap the raiser returns; the read still ends.
  throw XScriptTrap{kTrapRuntimeError};
}

// Built byte by byte, so it works at odd addresses and in any host byte order. The bytes FF FF
// give -1, the index that means none.
int16_t rd16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int.
uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A partial read counts as a failure: the answer is 1 only when all count bytes arrived.
int stdioRead(void* file, void* buffer, size_t count) {
  return std::fread(buffer, 1, count, static_cast<FILE*>(file)) == count ? 1 : 0;
}
void stdioClose(void* file) { std::fclose(static_cast<FILE*>(file)); }

// The table follows the record codes from kPcGlobal (16) to kPcRecord (28) in order, so kPcProc,
// 19, picks entry 3, kSymProcedure. There is no range check here: the caller must have passed the
// code through allowedAt first, and a new symbol code needs its entry at the matching place.
int symbolKind(uint8_t code) {
  static constexpr uint8_t kinds[] = {
      kSymGlobalVar, kSymLocalVar, kSymModule,    kSymProcedure, kSymArray, kSymTxtFile, kSymClass,
      kSymMethod,    kSymProperty, kSymInitClass, kSymDbfFile,   kSymFile,  kSymRecord};
  return kinds[code - kPcGlobal];
}

// Codes 0 to 7 equal the statement kinds and pass through. FOR, BREAK and CONTINUE differ because
// codes 8 to 28 belong to nodes, selectors, items and symbols: code 29 becomes kind 8, 30 becomes
// 10 and 31 becomes 11.
int32_t stmtKind(uint8_t code) {
  switch (code) {
    case kPcFor:
      return kStmtFor;
    case kPcBreak:
      return kStmtBreak;
    case kPcContinue:
      return kStmtContinue;
    default:
      return code;
  }
}

// Where a symbol record may stand.
enum class Place { Constant, Global, Member, Local };

// A module record is refused everywhere, since the only one is the root that module() reads
// itself. Members and locals may be of any other symbol kind.
bool allowedAt(uint8_t code, Place place) {
  if (!pcodeIsSymCode(code) || code == kPcModule) return false;
  switch (place) {
    case Place::Constant:
      return code == kPcGlobal;
    case Place::Global:
      return code != kPcLocal && code != kPcMethod && code != kPcProperty && code != kPcInitClass;
    default:
      return true;
  }
}

// Decodes the body in one depth-first pass, each record creating its object and then reading the
// records nested in it. Symbols take reference numbers in the order they are met, so the reading
// order is part of the format. After the pass, patch() fills in forward references and checks
// links, and sortStatements() orders the module's index. The context's string tables and its
// reference table, with the external symbols already in it, must be set up beforehand, and the
// body must outlive the object.
class Rebuilder {
 public:
  Rebuilder(PcodeCtx* ctx, const std::string& body, const char* path, int32_t refCount)
      : ctx_(ctx),
        p_(reinterpret_cast<const uint8_t*>(body.data())),
        size_(body.size()),
        path_(path),
        refCount_(refCount) {}

  // The module is entered first and so gets reference 0, which lets records inside it name it at
  // once. Constants, then globals, then the module's own scope follow its record in that order.
  // Constants are appended, while globals go to the front of their list and into the name index.
  void module(ScriptModule* m) {
    m_ = m;
    const uint8_t* r = record(kPcModule);
    if (r[3] != kSymModule) bad();
    enter(&m->head);
    str(rd16(r + 1));  // the module keeps the name it was loaded by
    commonFields(&m->head, r);
    m->head.owner = &m->head;
    const int16_t constants = count(r + 24), globals = count(r + 26);
    str(rd16(r + 28));  // the second name is checked, not used
    for (int i = 0; i < constants; ++i) symbol(Place::Constant, &m->constants, false);
    for (int i = 0; i < globals; ++i) symbol(Place::Global, &m->globals, true, true);
    scopeContents(&m->head, r);
    // Bytes left over after the last record mean the counts and the body disagree, so the file is
    // refused.
    if (pos_ != size_) bad();
    patch();
    sortStatements();
  }

 private:
  [[noreturn]] void bad() { fail(kErrFormat, path_); }

  // One counter serves symbols, statements and trees together, so a tree deep inside nested blocks
  // starts from their depth. The 1001st level is refused, which bounds the recursion on the
  // machine stack.
  struct Depth {
    explicit Depth(Rebuilder* b) : b_(b) {
      if (++b_->depth_ > kPcodeMaxNesting) b_->bad();
    }
    ~Depth() { --b_->depth_; }
    Rebuilder* b_;
  };

  uint8_t peek() {
    if (pos_ >= size_) bad();
    return p_[pos_];
  }
  // The record at the cursor, which must be whole inside the body.
  const uint8_t* record(uint8_t code) {
    if (peek() != code) bad();
    return take(kPcodeRecordSize[code]);
  }
  const uint8_t* take(size_t n) {
    // The size is compared with what remains, not added to the position, so the test cannot
    // overflow. With 100 bytes and the cursor at 95, a 9-byte leaf is refused because only 5
    // remain. The cursor never passes size_, so the subtraction does not wrap.
    if (n > size_ - pos_) bad();
    const uint8_t* r = p_ + pos_;
    pos_ += n;
    return r;
  }
  // Counts are signed 16-bit fields, so the usable range is 0 to 32,767 and a set top bit is a
  // format error.
  int16_t count(const uint8_t* at) {
    const int16_t n = rd16(at);
    if (n < 0) bad();
    return n;
  }
  bool flag(uint8_t b) {
    if (b > 1) bad();
    return b == 1;
  }

  // The result points into the string area that readInto holds, so it lasts only as long as the
  // read.
  const char* str(int16_t i) {
    if (i == -1) return "";
    if (i < 0 || size_t(i) >= ctx_->texts.size()) fail(kErrIndex, path_);
    return ctx_->texts[size_t(i)];
  }
  const char* spelling(int16_t i) {
    if (i == -1) return "";
    // Called only for its range check: layOutStrings fills both tables to the same length, so an
    // index valid for one is valid for the other.
    str(i);
    return ctx_->spellings[size_t(i)];
  }
  // A reference field: a symbol already rebuilt (or found by name) is set
  // at once, one written later is patched once every symbol stands;
  // required ones must then resolve.
  void ref(ScriptSymbol** field, int16_t i, bool required) {
    // With 5 references the accepted values are -1 to 4. A -1 leaves the field null, or raises
    // error 70 when the field is required.
    if (i < -1 || i >= refCount_) fail(kErrIndex, path_);
    *field = nullptr;
    if (i == -1) {
      if (required) fail(kErrBadRef, path_);
      return;
    }
    // An empty slot means the symbol has not been read yet. The fixup keeps the address of the
    // field, so the record holding it must neither move nor be freed before patch() runs.
    if (ScriptSymbol* known = ctx_->table[size_t(i)])
      *field = known;
    else
      fixups_.push_back({field, i, required});
  }

  void enter(ScriptSymbol* s) {
    // The file's own symbols fill the table from 0 without gaps, so external references must lie
    // above them. With 10 references of which 3 are external, the own symbols take 0 to 6 and the
    // external ones 7 to 9.
    if (ctx_->rebuilt >= refCount_) bad();
    ScriptSymbol*& slot = ctx_->table[size_t(ctx_->rebuilt++)];
    if (slot) bad();  // an external reference took the index
    slot = s;
  }

  // The 16-bit flags are sign-extended, so a stored 0x8004 becomes 0xFFFF8004 before bit 0x40 is
  // cleared. Argument flags in argFields are zero-extended instead.
  void commonFields(ScriptSymbol* s, const uint8_t* r) {
    // Flag 0x40 asks for a compiled file of the module being compiled.
    s->flags = uint32_t(int32_t(rd16(r + 4))) & ~kSymWriteCompiled;
    s->scopeId = rd16(r + 6);
    ref(&s->owner, rd16(r + 8), true);
  }

  // The new symbol is linked and entered before its contents are read, so nested records can refer
  // to it directly, without a fixup. Procedures, classes and methods recurse through
  // scopeContents. With front set, records written last to first come out in their original order.
  void symbol(Place place, RingList* list, bool global, bool front = false) {
    Depth depth(this);
    const uint8_t code = peek();
    if (!allowedAt(code, place)) bad();
    const uint8_t* r = take(kPcodeRecordSize[code]);
    const int kind = symbolKind(code);
    // The kind is stored twice, as the record code and in byte 3, and both must agree.
    if (r[3] != kind) bad();
    const bool binding = ktlIsBindingKind(kind);
    ScriptSymbol* s = ktlNewSymbol(str(rd16(r + 1)), kind, binding ? sizeof(ScriptBindingDecl) : 0,
                                   true, spelling(rd16(r + 1)));
    if (front)
      ringInsertAt(list, s, 0);
    else
      ringAppend(list, s);
    enter(s);
    commonFields(s, r);
    // The flags must already be set by commonFields here: a hidden global stays in its list but is
    // not found by name.
    if (global && !(s->flags & kSymHidden))
      ktlNameIndexAdd(static_cast<GlobalNameIndex*>(ktlThreadState()->globalNames), s);
    ScriptBindingDecl* d = ktlBindingDecl(s);
    // A text longer than its field is cut to fit and still terminated; it does not fail the read.
    auto copy = [](char* out, size_t size, const char* text) {
      std::snprintf(out, size, "%s", text);
    };
    switch (code) {
      case kPcGlobal:
        varTail(s, r);
        if (place == Place::Constant) {
          // A constant must carry the constant flag and have no name. Its value cell comes
          // directly after its record, so it has to be taken before the next symbol is read.
          if (!(s->flags & kSymConstant) || s->name[0]) bad();
          cell(s);
        }
        break;
      case kPcLocal:
      case kPcProperty:
        varTail(s, r);
        s->slot = rd16(r + 13);
        // receiver_ is the scope part whose local records are being read, so the error variable is
        // attached to that scope as soon as it is met.
        if ((s->flags & kSymOnErrorVar) && receiver_) receiver_->onErrorVar = s;
        break;
      case kPcArray:
        s->slot = rd16(r + 10);
        break;
      case kPcTxtFile:
        s->slot = rd16(r + 10);
        d->openMode = int8_t(r[12]);
        d->recordLength = rd16(r + 13);
        // A text file needs a record length of at least 1 and an open mode of 0, 1 or 2.
        if (d->recordLength <= 0 || d->openMode < 0 || d->openMode > 2) bad();
        copy(d->name, sizeof d->name, str(rd16(r + 15)));
        break;
      case kPcDbfFile:
        s->slot = rd16(r + 10);
        d->openMode = int8_t(flag(r[12]));
        copy(d->dictionary, sizeof d->dictionary, str(rd16(r + 13)));
        copy(d->name, sizeof d->name, str(rd16(r + 15)));
        break;
      case kPcFile:
      case kPcRecord:
        copy(d->name, size_t(kBindingNameMax) + 1, str(rd16(r + 10)));
        s->slot = rd16(r + 12);
        d->dialog = int8_t(r[14]);
        copy(d->dictionary, sizeof d->dictionary, str(rd16(r + 15)));
        if (code == kPcFile) {
          d->openMode = int8_t(r[17]);
          d->key = int8_t(r[18]);
          d->blob = r[19];
        }
        break;
      case kPcInitClass:
        // The class may be written later in the file, and the field may stay null, so this
        // reference is not required.
        ref(&s->classSymbol, rd16(r + 10), false);
        break;
      default:
        scopeContents(s, r);
        break;
    }
  }

  void varTail(ScriptSymbol* s, const uint8_t* r) {
    if (r[10] >= kValTypeCount) bad();
    s->declaredType = r[10];
    ref(&s->classSymbol, rd16(r + 11), false);
  }

  // The value cell after an unnamed constant.
  void cell(ScriptSymbol* s) {
    const uint8_t* c = take(kPcodeCellSize);
    switch (c[0]) {
      case kValInteger:
      case kValMoney:
      case kValDouble:
      case kValDecimal:
      case kValBigInt:
        ktlValInitAs(&s->value, c[0]);
        // These types keep their value in the ten payload bytes, which are taken over as they
        // stand.
        std::memcpy(s->value.bytes, c + 1, 10);
        break;
      case kValString: {
        // For a string, the first two payload bytes are an index into the string table, with -1
        // giving an empty text.
        const char* text = str(rd16(c + 1));
        ScriptValue own;
        ktlValInit(&own);
        own.type = kValString;
        own.s = ktlStrNew(text, std::strlen(text));
        ktlValMoveRaw(&own, &s->value);
        break;
      }
      case kValNumeric: {
        if (std::memcmp(c + 1, kPcodeNumericMarker, sizeof kPcodeNumericMarker) != 0) bad();
        Numeric96_t n;
        // The 16 bytes follow the 11-byte cell, so a NUMERIC constant takes 27 in all. They are
        // copied out because the body gives no alignment, and the fields are checked before the
        // value reaches the symbol.
        std::memcpy(&n, take(kPcodeNumericSize), sizeof n);
        if (n.reserved != 0 || n.state > kNumericNaN || n.exponent < 0 ||
            n.exponent > kMaxNumericScale)
          bad();
        ktlValSet(&s->value, kValNumeric, &n);
        break;
      }
      default:
        bad();
    }
  }

  // A procedure part: the members, the parameters and locals, the body and
  // the error body.
  void scopeContents(ScriptSymbol* s, const uint8_t* r) {
    // The nested records come in a fixed order: members, locals, body statements, error body
    // statements. The counts for all four are taken from the record first, because the cursor then
    // moves through the nested records.
    ScriptScopePart* p = ktlScopePart(s);
    const uint8_t code = r[0];
    const int16_t locals = count(r + 10), members = count(r + 12);
    if (r[14] >= kValTypeCount) bad();
    p->native = 0;
    p->resultType = r[14];
    ref(&p->resultClass, rd16(r + 15), false);
    const int16_t body = count(r + 17);
    ref(&p->outer, rd16(r + 19), false);
    const int16_t errorBody = count(r + 21);
    const bool hasEnd = flag(r[23]);
    for (int i = 0; i < members; ++i) symbol(Place::Member, &p->locals, false);
    // Scopes nested among the locals set receiver_ for themselves, so the outer value is put back
    // when each one ends.
    ScriptScopePart* savedReceiver = receiver_;
    receiver_ = p;
    for (int i = 0; i < locals; ++i) {
      // Written from the last to the first: each goes back to the front.
      const uint8_t at = peek();
      // Locals of a class are all parameters and those of a module never are. Elsewhere the slot
      // decides, read ahead at offset 13 of the 15-byte local record: -1 makes a parameter, 0 a
      // frame local. The size test keeps this look-ahead inside the body; symbol() then does the
      // full check.
      const bool param = s->kind == kSymClass || (s->kind != kSymModule && at == kPcLocal &&
                                                  pos_ + 15 <= size_ && rd16(p_ + pos_ + 13) < 0);
      symbol(Place::Local, param ? &p->parameters : &p->locals, false, true);
    }
    receiver_ = savedReceiver;
    checkSlots(s, p);
    for (int i = 0; i < body; ++i) statement(&p->body);
    for (int i = 0; i < errorBody; ++i) statement(&p->errorBody);
    // Searches from the last statement backwards, the body before the error body, and stops at the
    // first END found. So the last END of the body wins over one in the error body.
    if (hasEnd) {
      for (RingList* list : {&p->body, &p->errorBody})
        for (auto* st = static_cast<ScriptStmt*>(ringLast(list)); st && !p->endStatement;
             st = static_cast<ScriptStmt*>(ringPrev(list, st)))
          if (st->kind == kStmtEnd) p->endStatement = st;
    }
    p->paramCount = ringCount(&p->parameters);
    if (code == kPcClass) ref(&p->baseClass, rd16(r + 24), false);
    if (code == kPcMethod) {
      p->redefinition = flag(r[24]);
      p->methodNumber = rd16(r + 25);
    }
    // Method numbering waits for patch(), because the base class reference may still be unresolved
    // at this point.
    if (code == kPcClass) classes_.push_back(p);
  }

  // Frame slots the call engine relies on: parameters numbered down from
  // -1 in their order, frame locals from 0 up.
  void checkSlots(ScriptSymbol* s, ScriptScopePart* p) {
    // Three parameters must hold slots -1, -2 and -3 in list order; a gap, a repeat or another
    // kind of symbol is refused. Frame locals need only a slot that is not negative. The module's
    // own variables are exempt.
    if (s->kind == kSymModule) return;
    int32_t expected = -1;
    for (auto* v = static_cast<ScriptSymbol*>(ringFirst(&p->parameters)); v;
         v = static_cast<ScriptSymbol*>(ringNext(&p->parameters, v)), --expected)
      if (v->kind != kSymLocalVar || v->slot != expected) bad();
    for (auto* v = static_cast<ScriptSymbol*>(ringFirst(&p->locals)); v;
         v = static_cast<ScriptSymbol*>(ringNext(&p->locals, v)))
      if ((v->kind == kSymLocalVar || ktlIsBindingKind(v->kind) || v->kind == kSymProperty) &&
          v->slot < 0)
        bad();
  }

  void statement(RingList* list) { statementOf(list, peek()); }

  // The caller passes the code it expects, which is how IF and WHILE insist on block records.
  // attach is filled as soon as the record exists, so if decoding fails further in, the block
  // already hangs on its WHILE.
  ScriptStmt* statementOf(RingList* list, uint8_t code, ScriptBlockStmt** attach = nullptr) {
    Depth depth(this);
    if (!pcodeIsStmtCode(code) || peek() != code) bad();
    const uint8_t* r = take(kPcodeRecordSize[code]);
    ScriptStmt* s = ktlNewStmt(list, stmtKind(code), false);
    if (attach) *attach = reinterpret_cast<ScriptBlockStmt*>(s);
    // IF and WHILE records are in no statement index, so this list is what lets checkLinks reach
    // every statement.
    stmts_.push_back(s);
    s->line = rd16(r + 2);
    ref(&s->scope, rd16(r + 4), true);
    s->startOffset = int32_t(rd32(r + 6));
    s->tokenOffset = int32_t(rd32(r + 10));
    s->endOffset = int32_t(rd32(r + 14));
    switch (code) {
      case kPcExpr:
      case kPcReturn:
        // A RETURN without an expression has a zero here and keeps its null tree.
        if (flag(r[18])) tree(&reinterpret_cast<ScriptExprStmt*>(s)->tree);
        break;
      case kPcWhile:
        // A loop always has its block.
        if (!flag(r[18])) bad();
        statementOf(nullptr, kPcBlock, &reinterpret_cast<ScriptWhileStmt*>(s)->block);
        break;
      case kPcIf: {
        const int16_t n = count(r + 18);
        for (int i = 0; i < n; ++i)
          statementOf(&reinterpret_cast<ScriptIfStmt*>(s)->blocks, kPcBlock);
        break;
      }
      case kPcTemplate: {
        auto* t = reinterpret_cast<ScriptTemplateStmt*>(s);
        const int16_t lines = count(r + 18), args = count(r + 20);
        for (int i = 0; i < lines; ++i) {
          // The text is copied behind the link together with its terminator, so a line "abc" needs
          // the link's size plus 4 bytes.
          const char* text = str(rd16(record(kPcTextLine) + 1));
          const size_t n = std::strlen(text);
          auto* line = static_cast<ScriptTextLine*>(ktlParseAlloc(sizeof(ScriptTextLine) + n + 1));
          std::memcpy(ktlLineText(line), text, n + 1);
          ringAppend(&t->lines, line);
        }
        for (int i = 0; i < args; ++i) {
          const uint8_t* a = record(kPcTemplateArg);
          ScriptArg* arg = ktlNewArg(&t->args);
          // The four numbers are field offsets: a template argument has its fields two bytes
          // earlier than an argument selector, which passes 3, 4, 6 and 7.
          argFields(arg, a, 1, 2, 4, 5);
        }
        break;
      }
      case kPcLabelList: {
        const int16_t n = count(r + 18);
        for (int i = 0; i < n; ++i) {
          const uint8_t* a = record(kPcLabelItem);
          auto* item = static_cast<ScriptLabelItem*>(ktlParseAlloc(sizeof(ScriptLabelItem)));
          // The item joins its list before its expression is decoded, so a failure in the
          // expression does not leave it unattached.
          ringAppend(&reinterpret_cast<ScriptLabelListStmt*>(s)->items, item);
          ref(&item->label, rd16(a + 2), false);
          if (flag(a[1])) tree(&item->expr);
        }
        break;
      }
      case kPcBlock: {
        auto* b = reinterpret_cast<ScriptBlockStmt*>(s);
        const bool cond = flag(r[18]);
        const int16_t n = count(r + 19);
        if (cond) tree(&b->condition);
        for (int i = 0; i < n; ++i) statement(&b->body);
        break;
      }
      case kPcFor: {
        auto* f = reinterpret_cast<ScriptForStmt*>(s);
        ScriptNode** parts[] = {&f->first, &f->second, &f->third, &f->variable};
        bool present[4];
        // All four presence flags sit in the record, ahead of the trees. With flags 1, 0, 1, 1 the
        // next three trees are first, third and variable, and second stays null.
        for (int k = 0; k < 4; ++k) present[k] = flag(r[18 + k]);
        const int16_t n = count(r + 22);
        for (int k = 0; k < 4; ++k)
          if (present[k]) tree(parts[k]);
        for (int i = 0; i < n; ++i) statement(&f->body);
        break;
      }
      default:
        break;
    }
    return s;
  }

  // Width (16 bits), precision (8 bits) and flags (16 bits, zero-extended)
  // of an argument, then its expression when the record says it has one.
  void argFields(ScriptArg* arg, const uint8_t* r, size_t has, size_t width, size_t precision,
                 size_t flags) {
    // Width and precision keep their sign, which their special values need: a precision byte of FF
    // is -1, not given, and B2 is -78, taken from the next argument.
    arg->width = rd16(r + width);
    arg->precision = int8_t(r[precision]);
    arg->flags = uint16_t(rd16(r + flags));
    arg->runtime = nullptr;
    if (flag(r[has])) tree(&arg->expr);
  }

  // Reads a tree in prefix order: the node, then its left and right operands or its single one.
  // Each node is hooked into its parent before its operands are read. An operand cannot be absent,
  // since a call either fills its pointer or ends the read.
  void tree(ScriptNode** into) {
    Depth depth(this);
    const uint8_t code = peek();
    if (code != kPcBinary && code != kPcUnary && code != kPcLeaf) bad();
    const uint8_t* r = take(kPcodeRecordSize[code]);
    const int32_t kind = code == kPcBinary  ? kNodeBinary
                         : code == kPcUnary ? kNodeUnary
                                            : kNodeLeaf;
    if (r[2] != kind) bad();
    ScriptNode* n = ktlNewNode(into, kind);
    n->op = r[1];
    // The depth is taken from the file as stored, not worked out again from the operands.
    n->depth = rd16(r + 3);
    if (kind == kNodeBinary) {
      tree(&n->left);
      tree(&n->right);
      return;
    }
    if (kind == kNodeUnary) {
      tree(&n->operand);
      // A procedure reference names the procedure of its leaf.
      if (n->op == kOpNodeProcRef && n->operand->kind != kNodeLeaf) bad();
      return;
    }
    ref(&n->symbol, rd16(r + 5), true);
    const int16_t selectors = count(r + 7);
    RingList ring;
    ringInit(&ring, RING_NOT_OWNER | RING_PREPEND, 0);
    // Holds the number of the preceding argument, to tell where a pair starts. For a(x,y)[z] the
    // numbers are 0, 1, 1000: 0 opens a ring, 1 joins it and 1000 opens another.
    int32_t last = -1;
    for (int i = 0; i < selectors; ++i) {
      const uint8_t sc = peek();
      if (sc == kPcMemberSel) {
        const uint8_t* m = record(kPcMemberSel);
        if (m[1] != kSelMember) bad();
        ktlNewMemberSel(n, str(rd16(m + 2)));
        // After a member name any argument opens a new ring, so the arguments on either side of
        // the name are never joined.
        last = -1;
        continue;
      }
      const uint8_t* a = record(kPcArgSel);
      if (a[1] != kSelArgument) bad();
      const int16_t number = rd16(a + 9);
      if (number < 0) bad();
      // The items of one pair of parentheses or brackets number on from 0
      // or 1000; each pair has a ring of its own.
      if (number == 0 || number == kFirstIndexArg || number != last + 1)
        ringInit(&ring, RING_NOT_OWNER | RING_PREPEND, 0);
      last = number;
      ScriptArgSelector* sel = ktlNewArgSel(n, number, &ring);
      argFields(&sel->arg, a, 3, 4, 6, 7);
    }
  }

  // Runs once, after the whole body is decoded, when an empty table slot can only mean that the
  // symbol does not exist. An optional field then stays null. The link checks and the method
  // numbering follow because both read the patched pointers.
  void patch() {
    for (const Fixup& f : fixups_) {
      *f.field = ctx_->table[size_t(f.index)];
      if (f.required && !*f.field) fail(kErrBadRef, path_);
    }
    checkLinks();
    // A class numbers its next method after its own and its base's.
    for (ScriptScopePart* p : classes_) {
      // The class's own methodNumber becomes the next free number. If the base's next is 3 and the
      // class has methods numbered 1 and 3, then 1 changes nothing and 3 moves the result to 4.
      // Without a base the count starts at 0. One redefining method marks the whole class.
      int32_t next = 0;
      if (ScriptScopePart* base = ktlScopePart(p->baseClass)) next = base->methodNumber;
      for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&p->locals)); s;
           s = static_cast<ScriptSymbol*>(ringNext(&p->locals, s)))
        if (s->kind == kSymMethod) {
          ScriptScopePart* mp = ktlScopePart(s);
          if (mp->methodNumber >= next) next = mp->methodNumber + 1;
          if (mp->redefinition) p->redefinition = 1;
        }
      p->methodNumber = next;
    }
  }

  // Null passes, because links to classes are optional; isScope refuses null, because owners and
  // statement scopes are required.
  static bool isClass(const ScriptSymbol* s) {
    return !s || s->kind == kSymClass || s->kind == kSymExtClass;
  }
  static bool isScope(const ScriptSymbol* s) {
    return s && (s->kind == kSymModule || s->kind == kSymProcedure || s->kind == kSymClass ||
                 s->kind == kSymMethod);
  }

  // The links the interpreter follows lead where compiling leads them:
  // owners and statement scopes are scopes, classes are classes, and the
  // chains of outer and base classes end.
  void checkLinks() {
    // Covers only the symbols of this file, which fill the table from 0 to rebuilt - 1. External
    // ones lie above and are not checked.
    for (int32_t i = 0; i < ctx_->rebuilt; ++i) {
      ScriptSymbol* s = ctx_->table[size_t(i)];
      if (!isScope(s->owner) && !(s->kind == kSymInitClass && isClass(s->owner))) bad();
      if (!isClass(s->classSymbol)) bad();
      ScriptScopePart* p = ktlScopePart(s);
      if (!p) continue;
      if (!isClass(p->resultClass) || !isClass(p->baseClass)) bad();
      if (p->outer && p->outer->kind != kSymClass) bad();
      // Meeting s again reveals a cycle through s itself. The step limit catches the others: from
      // A in the chain A, B, C, B the walk never returns to A. The counter runs on from the base
      // chain into the outer chain, hence the doubled limit there.
      int steps = 0;
      for (ScriptSymbol* c = p->baseClass; c;
           c = ktlScopePart(c) ? ktlScopePart(c)->baseClass : nullptr)
        if (c == s || ++steps > kPcodeMaxNesting) bad();
      for (ScriptSymbol* c = p->outer; c; c = ktlScopePart(c) ? ktlScopePart(c)->outer : nullptr)
        if (c == s || ++steps > 2 * kPcodeMaxNesting) bad();
    }
    for (ScriptStmt* st : stmts_)
      if (!isScope(st->scope)) bad();
  }

  // The module's statement index in source order, as compiling builds it
  // (records of the same offset in the order they were read).
  void sortStatements() {
    struct Entry {
      int32_t offset;
      uint32_t seq;
      ScriptStmt* stmt;
    };
    // Records enter the index in decoding order, with nested procedures ahead of the body around
    // them. They are all taken out and appended again by start offset. std::sort does not keep
    // equal elements in order, so seq does: offsets 40, 10, 40 become 10, the first 40, the second
    // 40.
    std::vector<Entry> all;
    all.reserve(size_t(ringCount(&m_->statements)));
    while (auto* s = static_cast<ScriptStmt*>(ringPopFirst(&m_->statements)))
      all.push_back({s->startOffset, uint32_t(all.size()), s});
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
      return a.offset != b.offset ? a.offset < b.offset : a.seq < b.seq;
    });
    for (const Entry& e : all) ringAppend(&m_->statements, e.stmt);
  }

  struct Fixup {
    ScriptSymbol** field;
    int16_t index;
    bool required;
  };

  PcodeCtx* ctx_;
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  const char* path_;
  int32_t refCount_;
  int depth_ = 0;
  ScriptModule* m_ = nullptr;
  ScriptScopePart* receiver_ = nullptr;
  std::vector<Fixup> fixups_;
  std::vector<ScriptScopePart*> classes_;
  std::vector<ScriptStmt*> stmts_;
};

// Exactly count bytes of the file into out, in steps.
void readBlock(PcodeRequest* req, std::string& out, size_t count) {
  // A count of 104,857,600 is read as 67,108,864 bytes and then 37,748,736. A count of 0 reads
  // nothing and leaves out empty.
  out.clear();
  while (out.size() < count) {
    const size_t step = std::min(kReadStep, count - out.size());
    const size_t at = out.size();
    try {
      out.resize(at + step);
    } catch (const std::bad_alloc&) {
      fail(kErrMemory, nullptr);
    }
    if (!req->read(req->file, out.data() + at, step)) fail(kErrFileAccess, req->path);
  }
}

// A length-prefixed name of at most 260 bytes with its terminator.
std::string readName(PcodeRequest* req) {
  uint8_t len[2];
  if (!req->read(req->file, len, 2)) fail(kErrFileAccess, req->path);
  const int16_t n = rd16(len);
  // The length includes the terminator, so "ABC" is stored with 4. The minimum of 1 guarantees
  // that back() below has a character to look at.
  if (n < 1 || size_t(n) > kPcodeNameMax) fail(kErrFileAccess, req->path);
  std::string name;
  readBlock(req, name, size_t(n));
  if (name.back() != '\0') fail(kErrFormat, req->path);
  name.pop_back();
  return name;
}

// The string area: exactly count entries of one (before 1.04) or two
// terminated texts.
void layOutStrings(PcodeCtx* ctx, const std::string& area, int16_t count, bool spellings,
                   const char* path) {
  // The tables hold pointers into area, so it must stay unchanged and alive while they are in use.
  ctx->texts.reserve(size_t(count));
  ctx->spellings.reserve(size_t(count));
  size_t at = 0;
  auto text = [&]() -> const char* {
    const void* zero =
        at < area.size() ? std::memchr(area.data() + at, '\0', area.size() - at) : nullptr;
    if (!zero) fail(kErrFormat, path);
    const char* t = area.data() + at;
    // The cursor moves just past the terminator: for "AB" at offset 0 the zero is at 2 and the
    // next text starts at 3.
    at = size_t(static_cast<const char*>(zero) - area.data()) + 1;
    return t;
  };
  for (int16_t i = 0; i < count; ++i) {
    const char* t = text();
    ctx->texts.push_back(t);
    // Entries of the older one-text form use the same text as their spelling.
    ctx->spellings.push_back(spellings ? text() : t);
  }
  if (at != area.size()) fail(kErrFormat, path);
}

// The symbol an external reference names, or null.
ScriptSymbol* resolve(uint8_t kind, const char* name, const char* className) {
  switch (kind) {
    case kPcodeLookupGlobal:
      return ktlFindSymbol(name, nullptr);
    case kPcodeLookupClass:
      return ktlFindClass(name);
    case kPcodeLookupMember: {
      ScriptSymbol* cls = ktlFindSymbol(className, nullptr);
      if (!cls || (cls->kind != kSymClass && cls->kind != kSymExtClass)) return nullptr;
      char upper[kPcodeNameMax + 1];
      std::snprintf(upper, sizeof upper, "%s", name);
      ktlStrUpr(upper);
      // Looks in the class itself first and then up its base classes, so the nearest definition
      // wins. The guard ends the walk after 1000 classes even if the chain never does.
      for (int guard = 0; cls && guard < kKtlMaxNesting; ++guard) {
        if (ScriptSymbol* s = ktlFindInScope(cls, upper, false)) return s;
        ScriptScopePart* p = ktlScopePart(cls);
        cls = p ? p->baseClass : nullptr;
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

// Steps 3 to 8 of a read, under the caller's trap.
void readInto(PcodeCtx* ctx, const char* name, const char* secondName, PcodeRequest* req,
              ScriptThreadState* st) {
  const char* path = req->path;
  // The header is the read's own: a read for an import below reuses the
  // context.
  uint8_t h[kPcodeHeaderSize];
  if (!req->read(req->file, h, kPcodeHeaderSize)) fail(kErrFileAccess, path);
  // Versions compare as one number: 1.04 is 104, so 1.05 is refused while older files are read.
  const int version = h[kPhMajor] * 100 + h[kPhMinor];
  if (std::memcmp(h, kPcodeSignature, sizeof kPcodeSignature) != 0 || version > kPcodeVersion)
    fail(kErrFormat, path);
  const std::string stored = readName(req);
  if (st->pcodeNameBuf) std::snprintf(st->pcodeNameBuf, kPcodeNameMax, "%s", stored.c_str());
  ScriptModule* m = nullptr;
  ktlNewModuleListed(st, name, &m, false, name, secondName);
  if (!m) fail(kErrMemory, nullptr);
  // Handed over at once, so that ktlPcodeRead can drop the half-built module if a later step
  // fails.
  req->module = m;
  m->compiled = 1;
  const int16_t imports = rd16(h + kPhImports);
  if (imports < 0) fail(kErrFormat, path);
  // Imports are loaded before anything else of the file is used, because external references are
  // looked up by name and may name symbols of the imported modules.
  for (int16_t i = 0; i < imports; ++i) {
    const std::string import = readName(req);
    uint8_t at[4];
    if (!req->read(req->file, at, 4)) fail(kErrFileAccess, path);
    ktlSetImportPos(rd16(at), rd16(at + 2));
    // Loading an import may run another read on this same context, which overwrites the name.
    const std::string reading = ctx->name;
    if (!ktlLoadModule(st, import.c_str())) throw XScriptTrap{kTrapRuntimeError};
    ctx->name = reading;
  }
  const int16_t refs = rd16(h + kPhRefs), strings = rd16(h + kPhStrings),
                extRefs = rd16(h + kPhExtRefs);
  // At least one reference is needed for the module itself, and the external ones must leave it
  // room.
  if (refs < 1 || strings < 0 || extRefs < 0 || extRefs >= refs) fail(kErrFormat, path);
  // Cleared only now, because reads for the imports above use the same tables.
  ctx->clearReader();
  std::string body, tables;
  readBlock(req, body, rd32(h + kPhBodySize));
  // Kept in 64 bits so that adding the 7-byte reference records cannot wrap a 32-bit sum.
  const uint64_t stringSize = rd32(h + kPhStringSize);
  readBlock(req, tables, size_t(stringSize + kPcodeExtRefSize * size_t(extRefs)));
  const std::string area = tables.substr(0, size_t(stringSize));
  layOutStrings(ctx, area, strings, version >= kPcodeSpellingVersion, path);
  ctx->table.assign(size_t(refs), nullptr);
  // The module's own record takes reference 0; the external ones are found
  // by name before the body is decoded.
  ScriptModule* savedChain = st->importChain;
  // The lookups and the decoding below run with m here; the destructor puts the former module back
  // on an ordinary return and on a throw alike.
  st->importChain = m;
  struct Restore {
    ScriptThreadState* st;
    ScriptModule* chain;
    ~Restore() { st->importChain = chain; }
  } restore{st, savedChain};
  const auto* e = reinterpret_cast<const uint8_t*>(tables.data()) + stringSize;
  auto text = [&](int16_t i) -> const char* {
    if (i == -1) return "";
    if (i < 0 || i >= strings) fail(kErrIndex, path);
    return ctx->texts[size_t(i)];
  };
  for (int16_t i = 0; i < extRefs; ++i, e += kPcodeExtRefSize) {
    const int16_t index = rd16(e);
    if (index < 0 || index >= refs) fail(kErrIndex, path);
    // Index 0 belongs to the module, and each other index may be given to one external symbol
    // only.
    if (index == 0 || ctx->table[size_t(index)]) fail(kErrFormat, path);
    if (e[2] < kPcodeLookupGlobal || e[2] > kPcodeLookupClass) fail(kErrFormat, path);
    const char* symName = text(rd16(e + 3));
    const char* className = text(rd16(e + 5));
    ScriptSymbol* found = resolve(e[2], symName, className);
    if (!found) {
      std::snprintf(ctx->message, kPcodeMsgBufSize, "%s - %s - %s", path, className, symName);
      fail(kErrBadRef, ctx->message);
    }
    ctx->table[size_t(index)] = found;
  }
  Rebuilder(ctx, body, path, refs).module(m);
}

}  // namespace

// Forgets the file after closing it, so a second call does nothing. ktlPcodeRead leaves the file
// open on success and on failure, so the caller has to make this call.
void ktlPcodeRequestClose(PcodeRequest* req) {
  if (!req || !req->file) return;
  if (req->close) req->close(req->file);
  req->file = nullptr;
}

bool ktlPcodeRead(PcodeCtx* ctx, const char* name, const char* secondName, PcodeRequest* req) {
  ScriptThreadState* st = ktlThreadState();
  if (!ctx || !req || !req->path || !st) return false;
  req->module = nullptr;
  if (!req->file) {
    FILE* f = osOpenRegularFile(req->path, "rb");
    if (!f) {
      // errno is examined directly after the failed open, before another call can change it.
      if (errno == EACCES || errno == EPERM) return false;
      ktlRaiseError(kErrFileAccess, req->path);
      return false;
    }
    req->file = f;
    req->read = stdioRead;
    req->close = stdioClose;
  }
  ctx->name = req->path;
  const int32_t trap = ktlGuarded([&] { readInto(ctx, name, secondName, req, st); });
  // The string tables point into a buffer that ended with readInto, so they are emptied whether
  // the read succeeded or not.
  ctx->clearReader();
  if (trap != 0) {
    // The module is dropped before the trap is passed on, so a failed read leaves no partly built
    // module behind. It is still null if the failure came before the module was made.
    if (req->module) ktlDropModule(req->module, true);
    req->module = nullptr;
    ktlScopeReset(st, false);
    ktlThrow(kTrapOutOfMemory);
    return false;
  }
  ktlScopeReset(st, false);
  // The host is asked only once the module is complete. A nonzero answer drops it again and gives
  // false without raising an error.
  if (ktlHostMsg(kMsgModuleAttached, req->module) != 0) {
    ktlDropModule(req->module, true);
    req->module = nullptr;
    return false;
  }
  return true;
}
