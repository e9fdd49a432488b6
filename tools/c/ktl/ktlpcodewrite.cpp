// The compiled-module writer: a module's records numbered and written in
// the file's order into memory, then to a new file in the target directory
// that is synced and renamed over the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "files/fsname.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlpcodectx.h"
#include "ktl/ktlpcodefmt.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "money/cp866lit.h"

namespace {

constexpr int32_t kErrFileAccess = 66;
constexpr int32_t kErrBadRef = 70;

const char* const kMsgDisabled = cp866Stored<cp866Lit("(P-Code) Генерация запрещена")>.data();
const char* const kMsgUpToDate =
    cp866Stored<cp866Lit("(P-Code) Все pcode-файлы актуальны %s ")>.data();
// Unlike its neighbours this text carries no %s, because ktlPcodeFail appends one before using it
// as a format.
const char* const kMsgAccess = cp866Stored<cp866Lit("(P-Code) ошибка обращения к файлу ")>.data();
const char* const kMsgStart =
    cp866Stored<cp866Lit("(P-Code) Генерация pcode для модуля %s ")>.data();
const char* const kMsgDone =
    cp866Stored<cp866Lit("(P-Code) Генерация pcode для модуля %s завершена ")>.data();
const char* const kMsgFailed =
    cp866Stored<cp866Lit("(P-Code) Ошибка генерации pcode для модуля %s ")>.data();

// What the format cannot hold ends the module's attempt (trap 2) after
// the failure note: the module runs from its source.
[[noreturn]] void cannotHold() {
  ktlThrow(kTrapModuleFile);
  throw XScriptTrap{kTrapModuleFile};
}

// Refuses rather than truncates: 32767 is stored, while 32768 ends the attempt through cannotHold.
// Counts, line numbers and slots pass through here, so a list of more than 32767 elements cannot
// be written.
int16_t fit16(int64_t v) {
  if (v < INT16_MIN || v > INT16_MAX) cannotHold();
  return int16_t(v);
}
int8_t fit8(int64_t v) {
  if (v < INT8_MIN || v > INT8_MAX) cannotHold();
  return int8_t(v);
}

// One fixed-size record being filled.
struct Rec {
  // Starts zeroed, so a field that a record kind leaves unset is written as zeros. Only the first
  // size bytes reach the output, and setters do not check their offsets, so a new field must fit
  // both this buffer and the record's entry in kPcodeRecordSize.
  uint8_t b[32] = {};
  size_t size;
  explicit Rec(uint8_t code) : size(kPcodeRecordSize[code]) { b[0] = code; }
  void u8(size_t at, uint8_t v) { b[at] = v; }
  // Low byte first whatever the host's byte order: -2 is 0xFFFE and is stored as FE FF.
  void i16(size_t at, int16_t v) {
    b[at] = uint8_t(v & 0xFF);
    b[at + 1] = uint8_t((uint16_t(v) >> 8) & 0xFF);
  }
  void u32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
  }
};

void put16(std::string& out, int16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((uint16_t(v) >> 8) & 0xFF));
}
// Overwrites bytes already in the string, so the position must have been reserved beforehand;
// fileBytes uses it on the zeroed header.
void put32At(std::string& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = char(uint8_t(v >> (8 * k)));
}
void put16At(std::string& out, size_t at, int16_t v) {
  out[at] = char(v & 0xFF);
  out[at + 1] = char((uint16_t(v) >> 8) & 0xFF);
}

// A string record: 16-bit length with the terminator, then the text and
// its zero.
void putName(std::string& out, const std::string& text) {
  put16(out, fit16(int64_t(text.size()) + 1));
  out.append(text);
  out.push_back('\0');
}

template <class T>
T* next(RingList* list, T* element) {
  return static_cast<T*>(ringNext(list, element));
}
template <class T>
T* first(RingList* list) {
  return static_cast<T*>(ringFirst(list));
}
// Copies the ring's element pointers into a vector, which lets callers walk it in either direction
// and take its size before any element is written.
template <class T>
std::vector<T*> items(RingList* list, bool backwards = false) {
  std::vector<T*> out;
  for (T* e = first<T>(list); e; e = next(list, e)) out.push_back(e);
  if (backwards) std::reverse(out.begin(), out.end());
  return out;
}

// Maps a symbol's kind to its record code. kSymExtClass has no case and would end the attempt,
// which is why scoped drops such symbols from the globals.
uint8_t symbolCode(int kind) {
  switch (kind) {
    case kSymGlobalVar:
      return kPcGlobal;
    case kSymLocalVar:
      return kPcLocal;
    case kSymModule:
      return kPcModule;
    case kSymProcedure:
      return kPcProc;
    case kSymArray:
      return kPcArray;
    case kSymTxtFile:
      return kPcTxtFile;
    case kSymClass:
      return kPcClass;
    case kSymMethod:
      return kPcMethod;
    case kSymProperty:
      return kPcProperty;
    case kSymInitClass:
      return kPcInitClass;
    case kSymDbfFile:
      return kPcDbfFile;
    case kSymFile:
      return kPcFile;
    case kSymRecord:
      return kPcRecord;
    default:
      cannotHold();
  }
}

uint8_t stmtCode(int32_t kind) {
  switch (kind) {
    case kStmtFor:
      return kPcFor;
    case kStmtBreak:
      return kPcBreak;
    case kStmtContinue:
      return kPcContinue;
    default:
      // Apart from the three kinds above, a statement's kind doubles as its record code, so this
      // range check is what keeps an unknown kind from becoming a bogus code.
      if (kind < kStmtExpr || kind > kStmtBlock) cannotHold();
      return uint8_t(kind);
  }
}

// The scope symbol's two groups in the file's order: the members (a
// class's own list), then the parameters and locals, each list from its
// last element to its first.
void scopeGroups(ScriptSymbol* scope, std::vector<ScriptSymbol*>* members,
                 std::vector<ScriptSymbol*>* locals) {
  ScriptScopePart* p = ktlScopePart(scope);
  // Both vectors are emptied first because the branch below fills only one of them. For anything
  // but a class, members stays empty and its count is written as 0.
  members->clear();
  locals->clear();
  if (scope->kind == kSymClass) {
    *members = items<ScriptSymbol>(&p->locals);
  } else {
    *locals = items<ScriptSymbol>(&p->locals, true);
  }
  for (ScriptSymbol* s : items<ScriptSymbol>(&p->parameters, true)) locals->push_back(s);
}

class Writer {
 public:
  explicit Writer(PcodeCtx* ctx) : ctx_(ctx) {}

  // The module's records: numbering first, then the body.
  void body(ScriptModule* m) {
    // The first pass only hands out reference numbers, so that a record written in the second can
    // point at a symbol that comes later in the file. The flag is set in the context too, because
    // ktlPcodeRefIndex reads it there to tell the module's own symbols from external ones.
    priming_ = ctx_->priming = true;
    moduleRecord(m);
    priming_ = ctx_->priming = false;
    moduleRecord(m);
  }

  std::string out;
  // Counts value cells as well as fixed-size records; it goes into the header.
  uint32_t records = 0;
  // Grows only for string constants, by text length plus 5: "abc" adds 8, and a null or empty
  // string adds 5.
  uint32_t stringTotal = 0;

 private:
  // Gives -1 for null or empty text, so a missing name is stored as FF FF.
  int16_t str(const char* text, const char* spelling = nullptr) {
    return ktlPcodeStrIndex(ctx_, text, spelling);
  }
  int16_t ref(ScriptSymbol* s) { return s ? ktlPcodeRefIndex(ctx_, s) : -1; }

  void emit(const Rec& r) {
    // Record building runs in both passes for some kinds, and this drops the numbering pass's
    // output and keeps it out of the count.
    if (priming_) return;
    out.append(reinterpret_cast<const char*>(r.b), r.size);
    ++records;
  }

  void symbolHead(Rec& r, ScriptSymbol* s) {
    // Adds the name to the string table, so it must run only in the writing pass, where the table
    // fills in record order.
    r.i16(1, str(s->name, s->displayName));
    r.u8(3, s->kind);
    // Keeps the low 16 bits and silently drops the rest, unlike fit16, which would refuse a value
    // above 32767.
    r.i16(4, int16_t(s->flags & 0xFFFF));
    r.i16(6, int16_t(s->scopeId & 0xFFFF));
    r.i16(8, ref(s->owner));
  }
  void varTail(Rec& r, ScriptSymbol* s) {
    r.u8(10, s->declaredType);
    r.i16(11, ref(s->classSymbol));
  }

  // A symbol of the module: numbered while priming, written after.
  void symbol(ScriptSymbol* s) {
    if (priming_) {
      // A symbol reached twice while numbering would get two records for one number, so it is
      // refused. The writing pass makes the opposite check: a symbol not yet numbered means the
      // two walks differ.
      if (ctx_->refIndex.count(s)) cannotHold();
      ktlPcodeRefIndex(ctx_, s);
    } else if (!ctx_->refIndex.count(s)) {
      cannotHold();
    }
    const uint8_t code = symbolCode(s->kind);
    // These four own other symbols, and their records carry counts of them, so scoped handles them
    // in both passes.
    if (code == kPcModule || code == kPcProc || code == kPcClass || code == kPcMethod) {
      scoped(s, code);
      return;
    }
    Rec r(code);
    if (!priming_) symbolHead(r, s);
    ScriptBindingDecl* d = ktlBindingDecl(s);
    switch (code) {
      case kPcGlobal:
        // Nothing here needs checking while numbering; the break leads to emit, which discards the
        // record.
        if (priming_) break;
        varTail(r, s);
        emit(r);
        // The value cell must directly follow its symbol's record, so this case emits the record
        // itself and returns instead of falling to the shared emit below.
        if ((s->flags & kSymConstant) && !s->name[0]) cell(&s->value);
        return;
      case kPcLocal:
      case kPcProperty:
        if (priming_) break;
        varTail(r, s);
        r.i16(13, fit16(s->slot));
        break;
      case kPcArray:
        r.i16(10, fit16(s->slot));
        break;
      case kPcTxtFile:
        r.i16(10, fit16(s->slot));
        r.u8(12, uint8_t(fit8(d->openMode)));
        r.i16(13, fit16(d->recordLength));
        if (!priming_) r.i16(15, str(d->name));
        break;
      case kPcDbfFile:
        r.i16(10, fit16(s->slot));
        r.u8(12, uint8_t(fit8(d->openMode)));
        // The dictionary is indexed before the name; swapping the calls would change the numbers
        // new strings get.
        if (!priming_) r.i16(13, str(d->dictionary)), r.i16(15, str(d->name));
        break;
      case kPcFile:
      case kPcRecord:
        if (!priming_) r.i16(10, str(d->name));
        r.i16(12, fit16(s->slot));
        r.u8(14, uint8_t(fit8(d->dialog)));
        if (!priming_) r.i16(15, str(d->dictionary));
        if (code == kPcFile) {
          r.u8(17, uint8_t(fit8(d->openMode)));
          r.u8(18, uint8_t(fit8(d->key)));
          r.u8(19, d->blob);
        }
        break;
      case kPcInitClass:
        if (!priming_) r.i16(10, ref(s->classSymbol));
        break;
      default:
        cannotHold();
    }
    emit(r);
  }

  // The value cell of an unnamed constant.
  void cell(ScriptValue* v) {
    // The cell has one size for every type, and the zeros pad whatever the type does not use.
    uint8_t b[kPcodeCellSize] = {};
    b[0] = v->type;
    switch (v->type) {
      case kValInteger:
      case kValMoney:
      case kValDouble:
      case kValDecimal:
      case kValBigInt:
        // The same ten bytes are copied for each of these types, in their in-memory form, with no
        // byte-order conversion.
        std::memcpy(b + 1, v->bytes, 10);
        break;
      case kValString: {
        const int16_t i = str(v->s);
        b[1] = uint8_t(i & 0xFF);
        b[2] = uint8_t((uint16_t(i) >> 8) & 0xFF);
        // The 5 is added even when the text is already in the string table, so repeated constants
        // each count in full.
        stringTotal += uint32_t(std::strlen(v->s ? v->s : "") + 5);
        break;
      }
      case kValNumeric:
        if (!v->n) cannotHold();
        // The cell holds only a marker; the number itself is too large for it and is appended
        // after the cell, without counting as another record.
        std::memcpy(b + 1, kPcodeNumericMarker, sizeof kPcodeNumericMarker);
        break;
      default:
        cannotHold();
    }
    out.append(reinterpret_cast<const char*>(b), sizeof b);
    if (v->type == kValNumeric) out.append(reinterpret_cast<const char*>(v->n), kPcodeNumericSize);
    ++records;
  }

  // A module, procedure, class or method with everything it owns.
  void scoped(ScriptSymbol* s, uint8_t code) {
    ScriptScopePart* p = ktlScopePart(s);
    auto* m = code == kPcModule ? reinterpret_cast<ScriptModule*>(s) : nullptr;
    // Property lookups start from currentClass, so it is switched while a class's contents are
    // written and put back afterwards for the enclosing scope.
    ScriptSymbol* savedClass = ctx_->currentClass;
    if (code == kPcClass) ctx_->currentClass = s;
    std::vector<ScriptSymbol*> members, locals;
    scopeGroups(s, &members, &locals);
    std::vector<ScriptSymbol*> constants, globals;
    if (m) {
      constants = items<ScriptSymbol>(&m->constants);
      // Taken last to first, like locals. External classes get no record of their own; one that is
      // used becomes an external reference when its number is first asked for.
      for (ScriptSymbol* g : items<ScriptSymbol>(&m->globals, true))
        if (g->kind != kSymExtClass) globals.push_back(g);
    }
    // The numbering pass skips the record but still walks the children below. In the writing pass
    // the record goes out before them, since its counts tell how many of each group follow.
    if (!priming_) {
      Rec r(code);
      symbolHead(r, s);
      r.i16(10, fit16(int64_t(locals.size())));
      r.i16(12, fit16(int64_t(members.size())));
      r.u8(14, p->resultType);
      r.i16(15, ref(p->resultClass));
      r.i16(17, fit16(ringCount(&p->body)));
      r.i16(19, ref(p->outer));
      r.i16(21, fit16(ringCount(&p->errorBody)));
      r.u8(23, p->endStatement ? 1 : 0);
      // Offset 24 means something different for a class, a method and a module, so the record code
      // must be known before these bytes are read.
      if (code == kPcClass) r.i16(24, ref(p->baseClass));
      if (code == kPcMethod) {
        r.u8(24, p->redefinition);
        r.i16(25, fit16(p->methodNumber));
      }
      if (m) {
        r.i16(24, fit16(int64_t(constants.size())));
        r.i16(26, fit16(int64_t(globals.size())));
        r.i16(28, str(m->fileDisplayName));
      }
      emit(r);
    }
    // This order fixes both the reference numbers and the file layout, so it must be the same in
    // both passes and agree with the counts above. Nested scopes are written whole, with their
    // statements, at their place in the list.
    for (ScriptSymbol* c : constants) symbol(c);
    for (ScriptSymbol* g : globals) symbol(g);
    for (ScriptSymbol* x : members) symbol(x);
    for (ScriptSymbol* x : locals) symbol(x);
    // Statements are walked only when writing: any symbol they use that was not numbered by then
    // is taken as belonging to another module.
    if (!priming_) {
      statements(&p->body);
      statements(&p->errorBody);
    }
    ctx_->currentClass = savedClass;
  }

  void statements(RingList* list) {
    for (ScriptStmt* s : items<ScriptStmt>(list)) statement(s);
  }

  void statement(ScriptStmt* s) {
    const uint8_t code = stmtCode(s->kind);
    Rec r(code);
    // The kind is stored beside the code because for, break and continue have codes chosen
    // separately from their kinds.
    r.u8(1, uint8_t(s->kind));
    r.i16(2, fit16(s->line));
    r.i16(4, ref(s->scope));
    r.u32(6, uint32_t(s->startOffset));
    r.u32(10, uint32_t(s->tokenOffset));
    r.u32(14, uint32_t(s->endOffset));
    switch (code) {
      case kPcExpr:
      case kPcReturn: {
        ScriptNode* t = reinterpret_cast<ScriptExprStmt*>(s)->tree;
        // This byte tells whether a tree follows, since tree writes nothing for a null node.
        r.u8(18, t ? 1 : 0);
        emit(r);
        tree(t);
        return;
      }
      case kPcWhile: {
        ScriptBlockStmt* b = reinterpret_cast<ScriptWhileStmt*>(s)->block;
        r.u8(18, b ? 1 : 0);
        emit(r);
        // The loop's block is written as a complete block statement with its own head, condition
        // and body.
        if (b) statement(&b->head);
        return;
      }
      case kPcIf: {
        RingList* blocks = &reinterpret_cast<ScriptIfStmt*>(s)->blocks;
        r.i16(18, fit16(ringCount(blocks)));
        emit(r);
        for (ScriptStmt* b : items<ScriptStmt>(blocks)) {
          // The reader is told only how many blocks follow, so anything else in the list is
          // refused.
          if (b->kind != kStmtBlock) cannotHold();
          statement(b);
        }
        return;
      }
      case kPcTemplate: {
        auto* t = reinterpret_cast<ScriptTemplateStmt*>(s);
        r.i16(18, fit16(ringCount(&t->lines)));
        r.i16(20, fit16(ringCount(&t->args)));
        emit(r);
        for (ScriptTextLine* line : items<ScriptTextLine>(&t->lines)) {
          Rec l(kPcTextLine);
          l.i16(1, str(ktlLineText(line)));
          emit(l);
        }
        // Arguments go out last to first, while the text lines before them keep their list order.
        for (ScriptArg* a : items<ScriptArg>(&t->args, true)) {
          Rec ar(kPcTemplateArg);
          argFields(ar, a, 1, 2, 4, 5);
          emit(ar);
          tree(a->expr);
        }
        return;
      }
      case kPcLabelList: {
        RingList* list = &reinterpret_cast<ScriptLabelListStmt*>(s)->items;
        r.i16(18, fit16(ringCount(list)));
        emit(r);
        for (ScriptLabelItem* item : items<ScriptLabelItem>(list)) {
          Rec ir(kPcLabelItem);
          ir.u8(1, item->expr ? 1 : 0);
          ir.i16(2, ref(item->label));
          emit(ir);
          tree(item->expr);
        }
        return;
      }
      case kPcBlock: {
        auto* b = reinterpret_cast<ScriptBlockStmt*>(s);
        r.u8(18, b->condition ? 1 : 0);
        r.i16(19, fit16(ringCount(&b->body)));
        emit(r);
        tree(b->condition);
        statements(&b->body);
        return;
      }
      case kPcFor: {
        auto* f = reinterpret_cast<ScriptForStmt*>(s);
        // The order of this array sets both the presence bytes at 18 to 21 and the order of the
        // trees. With only first and third set, the bytes are 1, 0, 1, 0 and two trees follow.
        ScriptNode* parts[] = {f->first, f->second, f->third, f->variable};
        for (int k = 0; k < 4; ++k) r.u8(18 + size_t(k), parts[k] ? 1 : 0);
        r.i16(22, fit16(ringCount(&f->body)));
        emit(r);
        for (ScriptNode* part : parts) tree(part);
        statements(&f->body);
        return;
      }
      default:
        emit(r);
        return;
    }
  }

  // Width, precision and flags of an argument; what does not fit the
  // stored widths is refused.
  void argFields(Rec& r, ScriptArg* a, size_t has, size_t width, size_t precision, size_t flags) {
    r.u8(has, a->expr ? 1 : 0);
    r.i16(width, fit16(a->width));
    r.u8(precision, uint8_t(fit8(a->precision)));
    // Flags use all 16 bits as a pattern: 0x8000 is stored as it is, though fit16 would refuse it
    // as a number.
    if (a->flags > 0xFFFF) cannotHold();
    r.i16(flags, int16_t(uint16_t(a->flags)));
  }

  // Writes a node before its operands, left before right, so no lengths are needed: a binary node
  // over two leaves gives three records, the operator, the left leaf and the right leaf. It
  // recurses once for each level of the tree.
  void tree(ScriptNode* n) {
    if (!n) return;
    // The operator gets one byte, so a value outside 0 to 255 is refused before any record of this
    // node is written.
    if (n->op < 0 || n->op > 0xFF) cannotHold();
    if (n->kind == kNodeBinary || n->kind == kNodeUnary) {
      const bool binary = n->kind == kNodeBinary;
      Rec r(binary ? kPcBinary : kPcUnary);
      r.u8(1, uint8_t(n->op));
      r.u8(2, uint8_t(n->kind));
      r.i16(3, fit16(n->depth));
      // The format has no place for a missing operand.
      if (!n->left || (binary && !n->right)) cannotHold();
      emit(r);
      tree(n->left);
      if (binary) tree(n->right);
      return;
    }
    if (n->kind != kNodeLeaf || !n->symbol) cannotHold();
    Rec r(kPcLeaf);
    r.u8(1, uint8_t(n->op));
    r.u8(2, kNodeLeaf);
    r.i16(3, fit16(n->depth));
    r.i16(5, ref(n->symbol));
    r.i16(7, fit16(ringCount(&n->selectors)));
    emit(r);
    // Selectors follow their leaf in list order, and an argument's own tree comes straight after
    // its record, ahead of the next selector.
    for (ScriptSelector* sel : items<ScriptSelector>(&n->selectors)) {
      if (ScriptArgSelector* a = ktlArgSelector(sel)) {
        Rec ar(kPcArgSel);
        ar.u8(1, kSelArgument);
        argFields(ar, &a->arg, 3, 4, 6, 7);
        ar.i16(9, a->number);
        emit(ar);
        tree(a->arg.expr);
      } else {
        Rec mr(kPcMemberSel);
        mr.u8(1, kSelMember);
        mr.i16(2, str(ktlSelectorName(sel)));
        emit(mr);
      }
    }
  }

  void moduleRecord(ScriptModule* m) { symbol(&m->head); }

  PcodeCtx* ctx_;
  bool priming_ = false;
};

// The module that owns a symbol, following scope owners.
ScriptSymbol* owningModule(ScriptSymbol* s) {
  // The step limit ends the walk if owners form a loop; a symbol that owns itself ends it at once.
  // Both give null, which the caller reports as a bad reference.
  for (int guard = 0; s && guard < kKtlMaxNesting; ++guard) {
    if (s->kind == kSymModule) return s;
    if (s->owner == s) return nullptr;
    s = s->owner;
  }
  return nullptr;
}

// The class whose list holds a property: the class being written and its
// bases.
ScriptSymbol* propertyClass(ScriptSymbol* cls, ScriptSymbol* property) {
  for (int guard = 0; cls && guard < kKtlMaxNesting; ++guard) {
    ScriptScopePart* p = ktlScopePart(cls);
    if (!p) return nullptr;
    // The nearest class wins, so a property is recorded under the class that really holds it, even
    // when it is used from a derived one.
    if (ringIndexOf(&p->locals, property) >= 0 || ringIndexOf(&p->parameters, property) >= 0)
      return cls;
    cls = p->baseClass;
  }
  return nullptr;
}

// The output path of the module: its name with ".ktm" in the first
// directory of the compiled-module setting, else beside its source found
// along the macro path; empty when the source is not found.
std::string outputPath(ScriptThreadState* st, ScriptModule* m, std::string* base) {
  // A module without a file name is looked up under its symbol name.
  const char* file = m->fileName && *m->fileName ? m->fileName : m->head.name;
  fsSplitPath(file, nullptr, base, nullptr);
  const char* ktmDir = st->hostSettings[kHostSettingKtmDir];
  if (ktmDir && *ktmDir) return fsQualify((*base + ".ktm").c_str(), ktmDir, nullptr);
  std::string source;
  const char* path = st->hostSettings[kHostSettingMacroPath];
  if (!ktlFindFile(source, file, path ? path : "", ".mac", true)) return "";
  std::string dir;
  fsSplitPath(source.c_str(), &dir, nullptr, nullptr);
  return fsMakePath(dir.c_str(), base->c_str(), ".ktm");
}

bool writeAll(int fd, const std::string& bytes) {
  // A write may take fewer bytes than asked: if 4 of 10 are accepted, the next call starts at byte
  // 4. An interrupted call is repeated, and empty input succeeds without a write.
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// A new file beside the target, made so that no link is followed and no
// file of another is opened; commit syncs it and renames it over the
// target (only a regular file is replaced), otherwise it is removed.
class FreshFile {
 public:
  FreshFile() = default;
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;
  ~FreshFile() { discard(); }

  // errno tells a failure.
  bool open(const std::string& target) {
    struct stat old {};
    // lstat looks at the name itself, so a symbolic link counts as not regular and is refused.
    // errno is set by hand because the call succeeded and the caller reads it.
    if (::lstat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) {
      errno = EEXIST;
      return false;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      char suffix[40];
      std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", int(::getpid()), attempt);
      // For target a.ktm and process 12 the names tried are a.ktm.12.0.tmp, then a.ktm.12.1.tmp
      // and so on. Staying in the target's directory lets rename replace the target in one step.
      name_ = target + suffix;
      fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        target_ = target;
        return true;
      }
      // Only a name already taken is worth another attempt; any other error would meet the next
      // name too.
      if (errno != EEXIST) break;
    }
    // No file was created, so the name is forgotten; otherwise discard would unlink a file that
    // belongs to someone else.
    name_.clear();
    return false;
  }

  bool commit(const std::string& bytes) {
    if (fd_ < 0) return false;
    // The data is synced before the rename, so the target's name is not given to contents that
    // have yet to reach the disk.
    bool ok = writeAll(fd_, bytes) && ::fsync(fd_) == 0;
    // close stands first in the expression so that it runs even after a failed write; its own
    // error also fails the commit.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok) {
      struct stat old {};
      // The target is checked again because it may have changed while the module was being
      // written.
      ok = !(::lstat(target_.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) &&
           ::rename(name_.c_str(), target_.c_str()) == 0;
    }
    // After the rename the temporary name is gone, so clearing it leaves discard nothing to
    // remove. On failure the name stays and discard unlinks the file.
    if (ok) name_.clear();
    discard();
    return ok;
  }

  // Can be called repeatedly: it resets the descriptor and the name, so the later call from the
  // destructor does nothing.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
  }

 private:
  int fd_ = -1;
  std::string name_;
  std::string target_;
};

// The file's bytes: header, name record, imports, body, strings, external
// references.
std::string fileBytes(PcodeCtx* ctx, ScriptModule* m) {
  Writer w(ctx);
  // The header is reserved as zeros and patched as each position and count becomes known.
  std::string out(kPcodeHeaderSize, '\0');
  const std::string name = m->head.name ? m->head.name : "";
  putName(out, name);
  // The modules its IMPORTs named, as the loader recorded them.
  for (auto* r = static_cast<KtlImportRecord*>(ringFirst(&m->imports)); r;
       r = static_cast<KtlImportRecord*>(ringNext(&m->imports, r)))
    if (r->module && r->module->head.name)
      ctx->imports.push_back({r->module->head.name, int16_t(r->line), int16_t(r->column)});
  put16At(out, kPhImports, fit16(int64_t(ctx->imports.size())));
  put32At(out, kPhImportsAt, uint32_t(out.size()));
  for (const PcodeImport& imp : ctx->imports) {
    putName(out, imp.name);
    put16(out, imp.line);
    put16(out, imp.column);
  }
  put32At(out, kPhBodyAt, uint32_t(out.size()));
  // Writing the body fills the reference, string and external reference tables, so their counts
  // and contents can be written only after it.
  w.body(m);
  out += w.out;
  put32At(out, kPhRecords, w.records);
  put32At(out, kPhBodySize, uint32_t(w.out.size()));
  put32At(out, kPhStringTotal, w.stringTotal);
  put16At(out, kPhRefs, fit16(int64_t(ctx->refs.size())));
  put16At(out, kPhStrings, fit16(int64_t(ctx->strings.size())));
  put16At(out, kPhExtRefs, fit16(int64_t(ctx->extRefs.size())));
  put32At(out, kPhStringsAt, uint32_t(out.size()));
  const size_t stringsStart = out.size();
  // Each entry is two zero-terminated texts, so an absent spelling still takes one byte: "ab" with
  // "Ab" takes 6 bytes, and "ab" alone takes 4.
  for (const auto& [text, spelling] : ctx->strings) {
    out.append(text).push_back('\0');
    out.append(spelling).push_back('\0');
  }
  put32At(out, kPhStringSize, uint32_t(out.size() - stringsStart));
  put32At(out, kPhExtRefsAt, uint32_t(out.size()));
  // An entry takes 7 bytes: the reference number, one byte of lookup kind, then string indices for
  // the name and the class, where -1 means none.
  for (const PcodeExtRef& e : ctx->extRefs) {
    put16(out, e.ref);
    out.push_back(char(e.kind));
    put16(out, e.name);
    put16(out, e.className);
  }
  std::memcpy(out.data(), kPcodeSignature, sizeof kPcodeSignature);
  out[kPhMajor] = char(kPcodeMajor);
  out[kPhMinor] = char(kPcodeMinor);
  return out;
}

}  // namespace

PcodeCtx* ktlPcodeCtxNew() {
  auto* ctx = new (std::nothrow) PcodeCtx{};
  if (!ctx) return nullptr;
  ctx->self = ctx;
  ctx->message = new (std::nothrow) char[kPcodeMsgBufSize]();
  ctx->ownsMessage = true;
  ScriptThreadState* st = ktlThreadState();
  // The name buffer belongs to the thread and is allocated only if it has none yet. It is attached
  // after both allocations are known to have succeeded, so a failure leaves the thread state as it
  // was.
  char* names = st && !st->pcodeNameBuf ? new (std::nothrow) char[kPcodeNameBufSize]() : nullptr;
  if (!ctx->message || (st && !st->pcodeNameBuf && !names)) {
    delete[] ctx->message;
    delete ctx;
    return nullptr;
  }
  if (names) st->pcodeNameBuf = names;
  return ctx;
}

void ktlPcodeCtxFree(PcodeCtx* ctx) {
  if (!ctx) return;
  ScriptThreadState* st = ktlThreadState();
  // The thread's name buffer goes only with the context the thread has installed; freeing any
  // other context leaves it in place.
  if (st && st->pcodeContext == ctx) {
    delete[] st->pcodeNameBuf;
    st->pcodeNameBuf = nullptr;
  }
  if (ctx->ownsMessage) delete[] ctx->message;
  delete ctx;
}

void ktlPcodeNote(const char* format, const char* text) {
  char note[kPcodeNoteSize];
  // The format is used as such, so it may hold at most one %s and no other conversion. Longer text
  // is cut to the buffer.
  std::snprintf(note, sizeof note, format ? format : "%s", text ? text : "");
  ktlHostMsg(kMsgPcodeNote, note);
}

void ktlPcodeFail(const char* message, const char* name) {
  // Keeps at most 75 characters of the message and adds the place for the name. The result becomes
  // a format, so the message must contain no percent sign of its own.
  std::string format(message ? message : "", 0, 75);
  format += "%s ";
  ktlPcodeNote(format.c_str(), name);
  ktlThrow(kTrapModuleFile);
}

int16_t ktlPcodeStrIndex(PcodeCtx* ctx, const char* text, const char* spelling) {
  if (!ctx || !text || !*text) return -1;
  // The text alone is the key, so the first spelling is kept: after "abc" with "Abc", a call for
  // "abc" with "ABC" returns the same index and changes nothing.
  auto [it, added] = ctx->stringIndex.emplace(text, int32_t(ctx->strings.size()));
  if (added) {
    if (ctx->strings.size() >= size_t(INT16_MAX)) {
      // The entry was added before the limit was checked, so it is taken back to keep the index
      // and the table in step. The highest index given out is 32766.
      ctx->stringIndex.erase(it);
      cannotHold();
    }
    ctx->strings.emplace_back(text, spelling ? spelling : "");
  }
  return int16_t(it->second);
}

int16_t ktlPcodeRefIndex(PcodeCtx* ctx, ScriptSymbol* s) {
  if (!ctx || !s) return -1;
  if (auto it = ctx->refIndex.find(s); it != ctx->refIndex.end()) return int16_t(it->second);
  if (ctx->refs.size() >= size_t(INT16_MAX)) cannotHold();
  const int16_t index = int16_t(ctx->refs.size());
  // The module's own symbols are numbered before its records are written;
  // any other symbol is found by name when the file is read.
  if (!ctx->priming) {
    // Starts as a global lookup by name; the switch turns it into a class lookup or finds the
    // class through which a member is to be looked up.
    PcodeExtRef e{index, kPcodeLookupGlobal, -1, -1};
    ScriptSymbol* cls = nullptr;
    switch (s->kind) {
      case kSymExtClass:
        e.kind = kPcodeLookupClass;
        break;
      case kSymMethod:
        cls = ktlScopePart(s)->outer;
        break;
      case kSymInitClass:
        cls = s->classSymbol;
        break;
      case kSymProperty:
        cls = propertyClass(ctx->currentClass, s);
        break;
      default:
        break;
    }
    if (s->kind == kSymMethod || s->kind == kSymInitClass || s->kind == kSymProperty) {
      if (!cls) ktlRaiseError(kErrBadRef, s->name);
      e.kind = kPcodeLookupMember;
      e.className = ktlPcodeStrIndex(ctx, cls ? cls->name : nullptr, cls ? cls->displayName : "");
    } else if (e.kind == kPcodeLookupGlobal) {
      ScriptSymbol* owner = owningModule(s);
      // A global lookup makes sense only for another module's symbol. One from this module should
      // already have a number, so reaching this point with it is an error.
      if (!owner || ktlStrICmp(owner->name, ctx->module->head.name) == 0)
        ktlRaiseError(kErrBadRef, s->name);
    }
    e.name = ktlPcodeStrIndex(ctx, s->name, s->displayName);
    ctx->extRefs.push_back(e);
  }
  // The symbol is registered last, so an error above leaves no number without a matching external
  // reference.
  ctx->refs.push_back(s);
  ctx->refIndex.emplace(s, index);
  return index;
}

int ktlPcodeWriteModule(ScriptModule* m, PcodeJob* job) {
  // Only modules flagged for writing are handled. The others return without touching the job, so
  // they count neither as generated nor as failed. The result is 0 on every path; the outcome is
  // in the job.
  if (!m || !job || !(m->head.flags & kSymWriteCompiled)) return 0;
  ScriptThreadState* st = ktlThreadState();
  PcodeCtx* ctx = job->ctx;
  if (!st || !ctx) return 0;
  std::string base;
  const std::string path = outputPath(st, m, &base);
  ctx->name = base;
  if (st->pcodeNameBuf) std::snprintf(st->pcodeNameBuf, kPcodeNameMax, "%s", base.c_str());
  ctx->clearWriter();
  ctx->module = m;
  ktlHostMsg(kMsgPcodeFile, const_cast<char*>(path.c_str()));
  uint8_t success = 1;
  bool started = false;
  FreshFile file;
  const int32_t trap = ktlGuarded([&] {
    // The file is opened before any record is built, so an unusable target is found before the
    // work starts.
    if (path.empty() || !file.open(path)) {
      // Access denied outside a generation run ends the attempt quietly.
      if (!path.empty() && (errno == EACCES || errno == EPERM) && !st->generationRun) {
        // No trap is raised here, so neither the failure note nor the done note is sent, but the
        // job is still marked as failed.
        success = 0;
        return;
      }
      ktlPcodeFail(kMsgAccess, path.c_str());
      return;
    }
    ktlPcodeNote(kMsgStart, m->fileName);
    started = true;
    // Set before the bytes are built, so a module that fails later still counts as attempted and
    // the "up to date" note is not sent.
    job->generated = 1;
    const std::string bytes = fileBytes(ctx, m);
    if (!file.commit(bytes)) ktlPcodeFail(kMsgAccess, base.c_str());
  });
  if (trap != 0) {
    success = 0;
    file.discard();
    if (started) ktlPcodeNote(kMsgFailed, m->fileName);
  }
  ctx->clearWriter();
  ktlHostMsg(kMsgPcodeDone, &success);
  // Cleared after a failure too, so a later run skips the module unless the flag is set again.
  m->head.flags &= ~kSymWriteCompiled;
  if (success) ktlPcodeNote(kMsgDone, m->fileName);
  // Only ever lowered, so one failed module makes the whole run report failure.
  if (!success) job->success = 0;
  return 0;
}

bool ktlPcodeWriteAll(PcodeCtx* ctx) {
  const int mode = ktlPcodeMode();
  if (mode != kPcodeModeWrite && mode != kPcodeModeWriteQuiet) {
    ktlHostMsg(kMsgPcodeNote, const_cast<char*>(kMsgDisabled));
    return false;
  }
  ScriptThreadState* st = ktlThreadState();
  PcodeJob job{0, ctx, 1};
  if (st)
    for (auto* m = first<ScriptModule>(&st->modules); m; m = next(&st->modules, m))
      ktlPcodeWriteModule(m, &job);
  // Checks success as well, because a quiet access failure leaves generated at 0 without the files
  // being up to date.
  if (!job.generated && job.success) ktlPcodeNote(kMsgUpToDate, "");
  return job.success != 0;
}

bool ktlPcodeWriteOne(PcodeCtx* ctx, ScriptModule* m) {
  // A separate context keeps this module's tables out of the caller's; only the message buffer is
  // borrowed. A null module, or one not flagged for writing, leaves success at 1 and so returns
  // true.
  PcodeCtx fresh{};
  fresh.self = &fresh;
  fresh.message = ctx ? ctx->message : nullptr;
  PcodeJob job{0, &fresh, 1};
  ktlPcodeWriteModule(m, &job);
  return job.success != 0;
}

bool ktlPcodeWriteGuarded(PcodeCtx* ctx, ScriptModule* m) {
  if (!ctx) return false;
  bool ok = false;
  // A trap that gets past the module writer's own guard becomes a plain false here.
  if (ktlGuarded([&] { ok = ktlPcodeWriteOne(ctx, m); }) != 0) return false;
  return ok;
}

bool ktlPcodeGenerate(PcodeCtx* ctx) {
  if (!ctx) return false;
  ktlHostMsg(kMsgPcodeGenStart, nullptr);
  bool ok = false;
  // A trap sets the result instead of returning, so the end message is sent for every start
  // message.
  if (ktlGuarded([&] { ok = ktlPcodeWriteAll(ctx); }) != 0) ok = false;
  ktlHostMsg(kMsgPcodeGenEnd, nullptr);
  return ok;
}
