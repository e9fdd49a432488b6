// Compiled module files: what the writer stores reads back as the records
// compiling the source built; the header is the format's to the byte; a
// damaged or cut file ends in the reader's error, never a crash.
#include "ktl/ktlpcode.h"

#include <gtest/gtest.h>
#include <utime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/fsname.h"
#include "files/fssysname.h"
#include "ktl/ktlcall.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlpcodefmt.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsystem.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

using ktltest::CompileTest;

// Links are shown by name, because addresses differ between the compiled module and the one read
// back. A null link prints as "-". A symbol that owns itself gets no suffix, and the owner is
// followed one step only: a method Deposit of Account prints as "Deposit@Account" whatever owns
// Account.
std::string nameOf(const ScriptSymbol* s) {
  if (!s) return "-";
  std::string out = s->name;
  if (s->owner && s->owner != s) out += std::string("@") + s->owner->name;
  return out;
}

// Every field the file keeps, as text: two modules with the same dump hold
// the same records.
class Dumper {
 public:
  // The text gathers in out_ and is not cleared, so each dump needs a fresh Dumper; a second call
  // would return the first module's text with the second appended. Everything below the module is
  // reached by recursion from its head symbol, and the statement index follows at the end.
  std::string module(ScriptModule* m) {
    symbol(&m->head, 0);
    line(0) << "index";
    for (auto* s = static_cast<ScriptStmt*>(ringFirst(&m->statements)); s;
         s = static_cast<ScriptStmt*>(ringNext(&m->statements, s)))
      line(1) << s->kind << " " << s->line << " " << s->startOffset;
    return out_.str();
  }

 private:
  // Starts a new line at two spaces per level and hands back the stream. Whatever is written to
  // out_ before the next call lands on the same line, which tree() uses to add a leaf's symbol and
  // the ring numbers.
  std::ostringstream& line(int depth) {
    out_ << "\n" << std::string(size_t(depth) * 2, ' ');
    return out_;
  }

  void list(const char* what, RingList* l, int depth, bool skipExt = false) {
    // The count is taken before external classes are skipped, so a list that lost or gained one
    // still differs in the dump even though the symbol itself is not printed.
    line(depth) << what << " " << ringCount(l);
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(l)); s;
         s = static_cast<ScriptSymbol*>(ringNext(l, s)))
      if (!(skipExt && s->kind == kSymExtClass)) symbol(s, depth + 1);
  }

  void symbol(ScriptSymbol* s, int depth) {
    auto& o = line(depth);
    // The kSymWriteCompiled flag is masked out. It is a request to the writer and is cleared by
    // writing, so it says nothing about the records stored.
    o << "sym " << int(s->kind) << " " << s->name << "/" << s->displayName << " flags "
      << (s->flags & ~kSymWriteCompiled) << " scope " << s->scopeId << " owner " << nameOf(s->owner)
      << " type " << int(s->declaredType) << " class " << nameOf(s->classSymbol);
    // The slot is compared for these kinds alone; for other kinds a differing slot does not show
    // in the dump.
    if (s->kind == kSymLocalVar || s->kind == kSymProperty || s->kind == kSymArray ||
        ktlIsBindingKind(s->kind))
      o << " slot " << s->slot;
    if (s->kind == kSymGlobalVar && s->value.type) o << " value " << ktltest::describe(s->value);
    if (ScriptBindingDecl* d = ktlBindingDecl(s)) {
      o << " decl " << d->name << "/" << d->dictionary << " mode " << int(d->openMode);
      if (s->kind == kSymFile) o << " key " << d->key << " blob " << int(d->blob);
      if (s->kind == kSymFile || s->kind == kSymRecord) o << " dialog " << d->dialog;
      if (s->kind == kSymTxtFile) o << " len " << d->recordLength;
    }
    ScriptScopePart* p = ktlScopePart(s);
    // Symbols without a scope part end here. The rest go on to their locals, parameters and
    // bodies, and list() comes back to this method for each symbol nested in them.
    if (!p) return;
    // The end statement is a pointer too, so it is printed as its position in the body; -2 stands
    // for a scope that has none.
    o << " result " << int(p->resultType) << " " << nameOf(p->resultClass) << " outer "
      << nameOf(p->outer) << " params " << p->paramCount << " base " << nameOf(p->baseClass)
      << " redef " << int(p->redefinition) << " number " << p->methodNumber << " onerror "
      << nameOf(p->onErrorVar) << " native " << int(p->native) << " end "
      << (p->endStatement ? ringIndexOf(&p->body, p->endStatement) : -2);
    if (s->kind == kSymModule) {
      // The cast relies on the head symbol being the first member of ScriptModule, so that the
      // address of the symbol is also that of the module.
      auto* m = reinterpret_cast<ScriptModule*>(s);
      list("constants", &m->constants, depth + 1);
      list("globals", &m->globals, depth + 1, true);
    }
    list("locals", &p->locals, depth + 1);
    list("params", &p->parameters, depth + 1);
    statements("body", &p->body, depth + 1);
    statements("error", &p->errorBody, depth + 1);
  }

  void statements(const char* what, RingList* l, int depth) {
    line(depth) << what << " " << ringCount(l);
    for (auto* s = static_cast<ScriptStmt*>(ringFirst(l)); s;
         s = static_cast<ScriptStmt*>(ringNext(l, s)))
      statement(s, depth + 1);
  }

  void statement(ScriptStmt* s, int depth) {
    // The source position and the run fields are part of the comparison, so a reader that rebuilds
    // the right tree with wrong offsets still fails the round trip.
    line(depth) << "stmt " << s->kind << " line " << s->line << " scope " << nameOf(s->scope)
                << " at " << s->startOffset << " " << s->tokenOffset << " " << s->endOffset
                << " run " << int(s->runByte) << " " << s->runWord;
    switch (s->kind) {
      case kStmtExpr:
      case kStmtReturn:
        tree(reinterpret_cast<ScriptExprStmt*>(s)->tree, depth + 1);
        break;
      case kStmtWhile:
        // The block is reached without a null test, so a loop must have one. The reader keeps that
        // rule: CraftedBodiesAreChecked expects error 67 for a loop without its block.
        statement(&reinterpret_cast<ScriptWhileStmt*>(s)->block->head, depth + 1);
        break;
      case kStmtIf:
        statements("blocks", &reinterpret_cast<ScriptIfStmt*>(s)->blocks, depth + 1);
        break;
      case kStmtTemplate: {
        auto* t = reinterpret_cast<ScriptTemplateStmt*>(s);
        for (auto* l = static_cast<ScriptTextLine*>(ringFirst(&t->lines)); l;
             l = static_cast<ScriptTextLine*>(ringNext(&t->lines, l)))
          line(depth + 1) << "text '" << ktlLineText(l) << "'";
        for (auto* a = static_cast<ScriptArg*>(ringFirst(&t->args)); a;
             a = static_cast<ScriptArg*>(ringNext(&t->args, a)))
          arg(a, depth + 1);
        break;
      }
      case kStmtLabelList: {
        RingList* items = &reinterpret_cast<ScriptLabelListStmt*>(s)->items;
        for (auto* i = static_cast<ScriptLabelItem*>(ringFirst(items)); i;
             i = static_cast<ScriptLabelItem*>(ringNext(items, i))) {
          line(depth + 1) << "label " << nameOf(i->label);
          // An item may have a label and no expression; tree() then prints "none", which keeps it
          // apart from an item whose expression was dropped together with its line.
          tree(i->expr, depth + 2);
        }
        break;
      }
      case kStmtBlock: {
        auto* b = reinterpret_cast<ScriptBlockStmt*>(s);
        tree(b->condition, depth + 1);
        statements("body", &b->body, depth + 1);
        break;
      }
      case kStmtFor: {
        auto* f = reinterpret_cast<ScriptForStmt*>(s);
        // The parts of the loop header are printed in a fixed order, absent ones as "none", so an
        // expression read into the wrong place changes the dump.
        for (ScriptNode* n : {f->first, f->second, f->third, f->variable}) tree(n, depth + 1);
        statements("body", &f->body, depth + 1);
        break;
      }
      default:
        break;
    }
  }

  void arg(ScriptArg* a, int depth) {
    line(depth) << "arg " << a->width << " " << a->precision << " " << a->flags;
    tree(a->expr, depth + 1);
  }

  void tree(ScriptNode* n, int depth) {
    // An absent tree gets a line of its own. Without it a missing left operand and a missing right
    // operand would print alike.
    if (!n) {
      line(depth) << "none";
      return;
    }
    line(depth) << "node " << n->kind << " op " << n->op << " depth " << n->depth;
    if (n->kind == kNodeBinary) {
      tree(n->left, depth + 1);
      tree(n->right, depth + 1);
      return;
    }
    if (n->kind == kNodeUnary) {
      tree(n->operand, depth + 1);
      return;
    }
    // Nodes that are neither binary nor unary are treated as leaves: the symbol goes on the node's
    // own line and the selectors follow one level deeper, in source order.
    out_ << " " << nameOf(n->symbol);
    for (auto* sel = static_cast<ScriptSelector*>(ringFirst(&n->selectors)); sel;
         sel = static_cast<ScriptSelector*>(ringNext(&n->selectors, sel))) {
      ScriptArgSelector* a = ktlArgSelector(sel);
      // A null answer means the selector is a member name and not an argument, so its name and its
      // two extra fields are printed instead.
      if (!a) {
        line(depth + 1) << "member '" << ktlSelectorName(sel) << "' " << sel->member << " "
                        << sel->second;
        continue;
      }
      line(depth + 1) << "argsel " << a->number;
      // Number 0 opens a call's arguments and kFirstIndexArg those of an index, so the ring is
      // built once per pair of brackets. In Add(-1, 0)(1, 2)[7, 8] that makes three rings.
      if (a->number == 0 || a->number == kFirstIndexArg) {
        // The items of the pair, walked as the evaluator walks them.
        RingList ring;
        ktlArgRing(a, &ring);
        out_ << " ring";
        // The ring links the arg members embedded in the selectors. Stepping back by the member's
        // offset gives the selector that holds it, whose number shows which arguments the ring
        // joins and in what order.
        for (auto* item = static_cast<ScriptArg*>(ringFirst(&ring)); item;
             item = static_cast<ScriptArg*>(ringNext(&ring, item)))
          out_ << " "
               << reinterpret_cast<ScriptArgSelector*>(reinterpret_cast<char*>(item) -
                                                       offsetof(ScriptArgSelector, arg))
                      ->number;
      }
      arg(&a->arg, depth + 2);
    }
  }

  std::ostringstream out_;
};

// A compiled-module test: modules compile as "t.mac" and are written to
// T.ktm in a folder of their own.
class PcodeTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    // The system module has to be there before anything compiles or is read, since names such as
    // PrintLn are resolved in it; ExternalReferencesResolveByName drops it to see the lookup fail.
    ktlSystemModule(st);
    const std::string& d = dir.path();
    // The setting is a copy made with ktlAlloc, terminating zero included, and not a pointer into
    // the string of the TempDir.
    auto* setting = static_cast<char*>(ktlAlloc(d.size() + 1));
    std::memcpy(setting, d.c_str(), d.size() + 1);
    st->hostSettings[kHostSettingKtmDir] = setting;
    // The handler wraps the one installed before it. The mode question is answered here and goes
    // no further; notes, results and paths are recorded and then passed on. The mode is looked up
    // at each question, so a test may change it between calls.
    host.onMessage = [this, prior = host.onMessage](int code, void* data) {
      if (code == kMsgPcodeMode) {
        *static_cast<int32_t*>(data) = mode;
        return mode;
      }
      if (code == kMsgPcodeNote) notes.push_back(static_cast<const char*>(data));
      if (code == kMsgPcodeDone) done.push_back(*static_cast<uint8_t*>(data));
      if (code == kMsgPcodeFile) paths.push_back(static_cast<const char*>(data));
      return prior(code, data);
    };
  }

  std::string ktm() const { return dir.file("t.ktm"); }

  // Compiles and writes the text's module: the writer's answer.
  bool write(const std::string& text) {
    // A text that does not compile is reported here, at the source that caused it, and answers
    // false like a write that failed; callers need to look at the result before reading the file.
    if (compile(text) != 1) {
      ADD_FAILURE() << "does not compile: " << text;
      return false;
    }
    // The writer passes over modules without this mark, and clears it when it has written one, so
    // it is set by hand before each write.
    module->head.flags |= kSymWriteCompiled;
    const bool written = ktlPcodeWriteGuarded(static_cast<PcodeCtx*>(ktlPcodeTarget()), module);
    if (written) checkFile(ktm());
    return written;
  }

 public:
  // The format's own walk of a file written.
  static void checkFile(const std::string& path) {
    std::string out;
    // The checker's output is attached to the failure. The method is static and public so that the
    // KtlRunPcode tests, which have no fixture, can run it on the files ktlrun writes.
    EXPECT_EQ(kttest::runProgram({KT_PYTHON, KT_KTMCHECK, path}, &out), 0) << out;
  }

 protected:
  // Reads a file as the module "t.mac": the module, or null with the code
  // of the error it raised (0 for none).
  ScriptModule* read(const std::string& path, int32_t* error = nullptr) {
    PcodeRequest req{path.c_str(), nullptr, nullptr, nullptr, nullptr};
    bool ok = false;
    auto* err = static_cast<TKtlError*>(st->errorObjectData);
    // The code of an earlier failure would otherwise stay in the error object and could be taken
    // for the result of this read.
    err->code = 0;
    st->errorCount = 0;
    // The reader leaves by a trap when it fails, so the assignment to ok is then never reached and
    // ok stays false. ktlGuarded turns the trap into a number, with 0 for a normal return.
    const int32_t trap = ktlGuarded([&] {
      ok = ktlPcodeRead(static_cast<PcodeCtx*>(ktlPcodeTarget()), "t.mac", nullptr, &req);
    });
    // The request is closed after a trap as well as after a normal return, before any result is
    // looked at.
    ktlPcodeRequestClose(&req);
    // A failed read passes the failure on with trap 1.
    EXPECT_TRUE(trap == 0 || trap == kTrapOutOfMemory) << trap;
    if (error) *error = trap ? err->code : 0;
    // A module is handed over exactly when the reader answers true: no success without a module,
    // and no module left behind a false answer.
    EXPECT_EQ(ok, trap == 0 && req.module != nullptr);
    return ok ? req.module : nullptr;
  }

  // The dump of the compiled module, then of the module read back from its
  // file (the first module dropped).
  std::pair<std::string, std::string> roundTrip(const std::string& text) {
    // On failure the two halves are made to differ, here "not written" against an empty string, so
    // the caller's comparison fails and shows the cause without a check of its own.
    if (!write(text)) return {"not written", ""};
    std::string before = Dumper().module(module);
    // The compiled module goes before the file is read, because both carry the name t.mac. The
    // member is cleared so that it does not point to the dropped module.
    ktlDropModule(module, true);
    module = nullptr;
    int32_t error = 0;
    ScriptModule* back = read(ktm(), &error);
    if (!back) return {before, "read failed with " + std::to_string(error)};
    std::string after = Dumper().module(back);
    ktlDropModule(back, true);
    return {before, after};
  }

  kttest::TempDir dir;
  int32_t mode = kPcodeModeWriteQuiet;
  std::vector<std::string> notes, paths;
  std::vector<int> done;
};

// Sources with every statement, expression, selector and symbol kind the
// format stores.  Names that differ from another only in case share its
// spelling in the file, so the sources keep them apart.
const char* const kStatements =
    "VAR g = 1, s : STRING, d = 2.5, big = 12345678901, m = $12.34;\n"
    "CONST k = 2;\n"
    "ARRAY a;\n"
    "MACRO Add(x, y : INTEGER) : INTEGER\n"
    "  VAR i, tot = 0;\n"
    "  FOR (VAR j, 1, y, 2) tot = tot + j; IF (j > 5) BREAK END; END;\n"
    "  WHILE (i < 3) i = i + 1; IF (i == 2) CONTINUE END; END;\n"
    "  IF (x == 0) RETURN 0;\n"
    "  ELIF (x < 0) RETURN -x;\n"
    "  ELSE RETURN x + tot END;\n"
    "ONERROR (e)\n"
    "  RETURN -1;\n"
    "END;\n"
    "a[0] = \"text\"; a[1] = NOT (g > 1) AND (k <= 3) OR g != 2;\n"
    "s = \"Line \" + Add(3, 4) + Add(-1, 0)(1, 2)[7, 8];\n"
    "[Answer: ####  ##.##](g, d : 10 : 2 : r);\n"
    "[Two\n  lines ## ##](g, s:*:2, 4);\n"
    "VAR p = @Add;\n"
    "FOR (VAR x, a) [#](x); END;\n"
    "PrintLn(g.member.other, s);\n";
// Savings has Account as its base, repeats Deposit and adds More, which fills the links between
// classes as well as the plain members. COUNT2 differs from Count by more than case, as the
// sharing of spellings requires.
const char* const kClasses =
    "CLASS Account(start)\n"
    "  VAR balance = start;\n"
    "  MACRO Deposit(x) balance = balance + x; RETURN balance END;\n"
    "END;\n"
    "CLASS (Account) Savings() MACRO Deposit(x) RETURN x END; MACRO More() END; END;\n"
    "LOCAL VAR hidden = 3;\n"
    "PRIVATE MACRO Quiet() END;\n"
    "VAR Count = 1, COUNT2 = Count;\n";
// P declares a file and an array inside a procedure, so bindings are stored as locals and not just
// as globals, and g.A.B gives two member selectors in a row.
const char* const kBindings =
    "FILE f(accounts) KEY 2 WRITE BLOB;\n"
    "FILE tf(\"lines.txt\") TXT 80 APPEND;\n"
    "RECORD r(struc) DIALOG;\n"
    "FILE b(\"data.dbf\", dbdict) DBF WRITE;\n"
    "MACRO P() FILE g(x); ARRAY q; VAR t2 = g; RETURN g.A.B; END;\n";

TEST_F(PcodeTest, EveryRecordKindReadsBackAsCompiled) {
  for (const char* text : {kStatements, kClasses, kBindings}) {
    const auto [before, after] = roundTrip(text);
    EXPECT_EQ(before, after) << text;
    // Guards against an empty success: two dumps without a single statement would also be equal.
    EXPECT_NE(before.find("stmt"), std::string::npos);
  }
}

TEST_F(PcodeTest, NumericConstantsKeepTheirSixteenBytes) {
  // With this mode the $ constants compile to NUMERIC. The first check below makes sure of that,
  // since a round trip of another type would pass without testing the 16 bytes.
  st->moneyMode = 2;
  const auto [before, after] = roundTrip("VAR n = $1234.5678;\nn = n + $0.01;\n");
  EXPECT_NE(before.find("NUMERIC 1234.5678"), std::string::npos) << before;
  EXPECT_EQ(before, after);
}

// A labelled expression list, which only hosts build, with an empty item.
TEST_F(PcodeTest, LabelledListsReadBack) {
  // A small module is compiled only to have a body to extend; the statement is then added by hand
  // to its ring.
  ASSERT_EQ(compile("VAR g = 1;\n"), 1);
  auto* list = reinterpret_cast<ScriptLabelListStmt*>(
      ktlNewStmt(&module->scope.body, kStmtLabelList, false));
  list->head.scope = &module->head;
  ScriptSymbol* g = symbol("G");
  for (bool withExpr : {true, false}) {
    auto* item = static_cast<ScriptLabelItem*>(ktlParseAlloc(sizeof(ScriptLabelItem)));
    item->label = g;
    // ktlNewNode stores the node in item->expr and returns it, so the symbol can be set in the
    // same step. The second item skips this and goes to the file without an expression.
    if (withExpr) ktlNewNode(&item->expr, kNodeLeaf)->symbol = g;
    ringAppend(&list->items, item);
  }
  // The writer is called directly because write() would compile a new text and replace the module
  // just extended.
  module->head.flags |= kSymWriteCompiled;
  ASSERT_TRUE(ktlPcodeWriteGuarded(static_cast<PcodeCtx*>(ktlPcodeTarget()), module));
  const std::string before = Dumper().module(module);
  ktlDropModule(module, true);
  module = nullptr;
  ScriptModule* back = read(ktm());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(before, Dumper().module(back));
  ktlDropModule(back, true);
}

// Reads low byte first: the bytes 34 12 give 0x1234. The casts to uint8_t matter where char is
// signed, as a byte of 0xFF would otherwise spread its sign over the high half. The caller makes
// sure that at + 1 is inside the string.
uint16_t u16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t u32(const std::string& b, size_t at) {
  return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

TEST_F(PcodeTest, HeaderCountsAndOffsetsDescribeTheFile) {
  ASSERT_TRUE(write("MACRO Twice(x) RETURN x * 2; END;\nPrintLn(Twice(21), \"ab\");\n"));
  const std::string b = kttest::readFile(ktm());
  // Keeps the fixed-offset reads of the header and the name inside the string; a shorter file
  // stops the test here.
  ASSERT_GE(b.size(), 52u);
  EXPECT_EQ(b.substr(0, 6), std::string("KTLT\x01\x04", 6));
  // The name record at 46: "T" and its zero.
  EXPECT_EQ(u16(b, 46), 2);
  EXPECT_EQ(b.substr(48, 2), std::string("T\0", 2));
  // With no imports the import area is empty, so it and the body share one offset: 46 bytes of
  // header, 2 of name length and 2 of name make 50.
  EXPECT_EQ(u16(b, kPhImports), 0);
  EXPECT_EQ(u32(b, kPhImportsAt), 50u);
  EXPECT_EQ(u32(b, kPhBodyAt), 50u);
  const uint32_t body = u32(b, kPhBodySize);
  // The areas follow one another without gaps: body, strings, external references. Each external
  // reference takes 7 bytes, so the sum must come to the file's exact size.
  EXPECT_EQ(u32(b, kPhStringsAt), 50u + body);
  EXPECT_EQ(u32(b, kPhExtRefsAt), 50u + body + u32(b, kPhStringSize));
  EXPECT_EQ(b.size(), 50u + body + u32(b, kPhStringSize) + 7u * u16(b, kPhExtRefs));
  // References: the module, TWICE, X, the constants 2, 21 and "ab"; PRINTLN
  // is the one external.
  EXPECT_EQ(u16(b, kPhRefs), 7);
  EXPECT_EQ(u16(b, kPhExtRefs), 1);
  // An external record keeps its kind of lookup in its third byte, ahead of the string indexes
  // that ExternalReferencesResolveByName changes.
  EXPECT_EQ(b[u32(b, kPhExtRefsAt) + 2], kPcodeLookupGlobal);
  // "ab" is the only STRING cell: its length plus 5.
  EXPECT_EQ(u32(b, kPhStringTotal), 7u);
  // The body starts with the module record: code 18, kind 3.
  EXPECT_EQ(uint8_t(b[50]), kPcModule);
  // The kind stands three bytes in: one byte of record code, then two of name index.
  EXPECT_EQ(uint8_t(b[53]), kSymModule);
  // The string area holds text and spelling pairs.
  const std::string area = b.substr(u32(b, kPhStringsAt), u32(b, kPhStringSize));
  // The lengths are given because a string built from a literal alone would end at the first zero.
  // TWICE and Twice with a zero each make 12 bytes; "ab" has an empty spelling, so its two zeros
  // stand together.
  EXPECT_NE(area.find(std::string("TWICE\0Twice\0", 12)), std::string::npos);
  EXPECT_NE(area.find(std::string("ab\0\0", 4)), std::string::npos);
}

TEST_F(PcodeTest, NamesDifferingInCaseShareTheFirstSpelling) {
  ASSERT_TRUE(write("VAR Count = 1;\nMACRO P() VAR COUNT = 2; RETURN COUNT; END;\n"));
  const std::string b = kttest::readFile(ktm());
  const std::string area = b.substr(u32(b, kPhStringsAt), u32(b, kPhStringSize));
  // Strings are matched by their upper-case text, and the spelling met first is the one kept.
  // COUNT in the procedure therefore adds no second pair and will read back as Count.
  EXPECT_NE(area.find(std::string("COUNT\0Count\0", 12)), std::string::npos);
  EXPECT_EQ(area.find(std::string("COUNT\0COUNT\0", 12)), std::string::npos);
}

TEST_F(PcodeTest, StringAndNumericCellsAreStoredAsTheFormatSays) {
  st->moneyMode = 2;
  ASSERT_TRUE(write("VAR s = \"hi\", n = $1.5;\n"));
  const std::string b = kttest::readFile(ktm());
  // NUMERIC: type 28, the marker, then the 16 bytes.
  const size_t numeric = b.find(std::string("\x1c") + "7878787878");
  ASSERT_NE(numeric, std::string::npos);
  // The cell takes 27 bytes in all: 1 for the type, 10 for the marker and 16 for the value.
  EXPECT_GE(b.size(), numeric + 27);
  // STRING: type 6, its string index, eight zero bytes.
  bool found = false;
  // The scan starts behind the header and name and looks for 11 bytes: the type 6, a two-byte
  // index that may be anything, and eight zeros. The byte 13 places earlier must be the code of a
  // global's record, which keeps a chance run of zeros from matching.
  for (size_t at = 50; at + 11 <= b.size() && !found; ++at)
    found = b[at] == '\x06' && b.compare(at + 3, 8, std::string(8, '\0')) == 0 && at >= 13 &&
            uint8_t(b[at - 13]) == kPcGlobal;
  EXPECT_TRUE(found);
}

TEST_F(PcodeTest, WritingNotesAndMessages) {
  ASSERT_TRUE(write("VAR g = 1;\n"));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], ktm());
  EXPECT_EQ(done, std::vector<int>{1});
  ASSERT_EQ(notes.size(), 2u);
  // Notes reach the host in the code page cpKtOem, so they are converted to UTF-8 before being
  // compared with the literals of this source.
  EXPECT_EQ(fsCpToUtf8(notes[0], cpKtOem), "(P-Code) Генерация pcode для модуля t.mac ");
  EXPECT_EQ(fsCpToUtf8(notes[1], cpKtOem), "(P-Code) Генерация pcode для модуля t.mac завершена ");
  // Writing has removed the mark. The second call below thus finds nothing to do, which counts as
  // success: it answers true and sends no further file message.
  EXPECT_EQ(module->head.flags & kSymWriteCompiled, 0u);
  // A module not marked is not written.
  EXPECT_TRUE(ktlPcodeWriteGuarded(static_cast<PcodeCtx*>(ktlPcodeTarget()), module));
  EXPECT_EQ(paths.size(), 1u);
}

TEST_F(PcodeTest, WriteAllFollowsTheHostMode) {
  ASSERT_EQ(compile("VAR g = 1;\n"), 1);
  auto* ctx = static_cast<PcodeCtx*>(ktlPcodeTarget());
  // In both modes the marked module stays unwritten, and the call answers false with a single
  // note. The mark is set again in each round so that the refusal comes from the mode and not from
  // having nothing to write.
  for (int m : {1000, 1001}) {
    mode = m;
    notes.clear();
    module->head.flags |= kSymWriteCompiled;
    EXPECT_FALSE(ktlPcodeWriteAll(ctx));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(fsCpToUtf8(notes[0], cpKtOem), "(P-Code) Генерация запрещена");
  }
  mode = kPcodeModeWrite;
  notes.clear();
  // Writing is now allowed but no module asks for it. That is a success with its own note, unlike
  // the refusal above.
  module->head.flags &= ~kSymWriteCompiled;
  EXPECT_TRUE(ktlPcodeWriteAll(ctx));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(fsCpToUtf8(notes[0], cpKtOem), "(P-Code) Все pcode-файлы актуальны  ");
  module->head.flags |= kSymWriteCompiled;
  EXPECT_TRUE(ktlPcodeGenerate(ctx));
  // More than 50 bytes means that something follows the header and the name record.
  EXPECT_TRUE(kttest::readFile(ktm()).size() > 50);
}

// The few files the sweeps and error cases start from.
class PcodeFileTest : public PcodeTest {
 protected:
  std::string valid() {
    // Both sources go into one module, so the sweeps meet statements, classes and methods in a
    // single file. The bindings are not part of it.
    EXPECT_TRUE(write(std::string(kStatements) + kClasses));
    return kttest::readFile(ktm());
  }
  int32_t readBytes(const std::string& bytes) {
    const std::string path = dir.file("x.ktm");
    kttest::writeFile(path, bytes);
    int32_t error = 0;
    // A file that is accepted has its module dropped at once. The sweeps call this for every byte
    // of a file, and the modules must not pile up under the one name.
    if (ScriptModule* m = read(path, &error)) ktlDropModule(m, true);
    return error;
  }
};

TEST_F(PcodeFileTest, DamagedFilesGiveTheReadersErrors) {
  const std::string good = valid();
  const uint32_t body = u32(good, kPhBodyAt), strings = u32(good, kPhStringsAt);
  // Overwrites in place and keeps the length, so the offsets in the header still hold and the
  // changed bytes are the only difference from the valid file.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // Low byte first, negative numbers in two's complement: 261 gives 05 01 and -1 gives FF FF.
  auto i16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  // The counts themselves serve as the smallest indexes out of range: with n entries the last
  // valid index is n - 1.
  const int16_t nStrings = int16_t(u16(good, kPhStrings)), nRefs = int16_t(u16(good, kPhRefs));
  struct Row {
    const char* what;
    std::string bytes;
    int32_t error;
  };
  // In these rows 66 goes with data that ends too soon or a name that is too long, 67 with content
  // that breaks the format and 69 with an index past its table. A name index of -1 means no name
  // and is accepted, so the row next to it tells the two cases apart.
  const Row rows[] = {
      {"valid", good, 0},
      {"empty", "", 66},
      {"signature", with(0, "KTLX"), 67},
      {"version 1.05", with(4, std::string("\x01\x05", 2)), 67},
      {"version 2.00", with(4, std::string("\x02\x00", 2)), 67},
      {"cut in the header", good.substr(0, 20), 66},
      {"cut in the name", good.substr(0, 47), 66},
      {"name over 260 bytes", with(46, i16(261)), 66},
      {"cut in the body", good.substr(0, body + 40), 66},
      {"cut in the tables", good.substr(0, strings + 3), 66},
      {"unknown record code", with(body, "\x20"), 67},
      {"module name index = count", with(body + 1, i16(nStrings)), 69},
      {"owner index = count", with(body + 8, i16(nRefs)), 69},
      {"module name index -1", with(body + 1, i16(-1)), 0},
      {"string area one byte short", with(kPhStringSize, i16(u16(good, kPhStringSize) - 1)), 67},
      {"negative reference count", with(kPhRefs, i16(-3)), 67},
  };
  for (const Row& r : rows) EXPECT_EQ(readBytes(r.bytes), r.error) << r.what;
}

TEST_F(PcodeFileTest, ExternalReferencesResolveByName) {
  const std::string good = valid();
  const uint32_t ext = u32(good, kPhExtRefsAt);
  ASSERT_GE(u16(good, kPhExtRefs), 1);
  // The first external reference is PRINTLN, found in the system module.
  const std::string area = good.substr(u32(good, kPhStringsAt), u32(good, kPhStringSize));
  int index = 0;
  // The area is a row of pairs without an index table, so a pair's number is found by counting:
  // each round skips a text and its spelling. The comparison takes in the closing zero, so a
  // longer name that begins with PRINTLN does not match.
  for (size_t at = 0, i = 0; at < area.size(); ++i) {
    if (area.compare(at, 8, std::string("PRINTLN\0", 8)) == 0) index = int(i);
    at += std::strlen(area.c_str() + at) + 1;
    at += std::strlen(area.c_str() + at) + 1;
  }
  ASSERT_EQ(u16(good, ext + 3), index);
  std::string b = good;
  // The record now asks for a member, and its second string index is made equal to the first, so
  // both name PRINTLN. Nothing of that description exists and the lookup fails by name.
  b[ext + 2] = char(kPcodeLookupMember);
  b[ext + 5] = b[ext + 3];
  b[ext + 6] = b[ext + 4];
  EXPECT_EQ(readBytes(b), 70);
  // Without the system module nothing defines PRINTLN: the message names
  // the file, the class name (empty) and the name.
  ktlDropModuleByName("system", true);
  EXPECT_EQ(readBytes(good), 70);
  auto* err = static_cast<TKtlError*>(st->errorObjectData);
  EXPECT_NE(std::string(err->text).find("x.ktm -  - PRINTLN"), std::string::npos) << err->text;
}

TEST_F(PcodeFileTest, VersionOneThreeHasOneTextPerString) {
  ASSERT_TRUE(write("VAR Alpha = 1;\nAlpha = Alpha + 1;\n"));
  std::string b = kttest::readFile(ktm());
  const uint32_t at = u32(b, kPhStringsAt), size = u32(b, kPhStringSize);
  std::string area = b.substr(at, size), older;
  // Version 1.3 stores one text per string. Each round keeps the first text of a pair and steps
  // over the spelling, so "ALPHA", "Alpha" becomes just "ALPHA" and the string numbers stay the
  // same.
  for (size_t p = 0; p < area.size();) {
    const std::string text = area.c_str() + p;
    p += text.size() + 1;
    p += std::strlen(area.c_str() + p) + 1;
    older += text + '\0';
  }
  b.replace(at, size, older);
  b[kPhMinor] = 3;
  // The area has shrunk, so its size is written again. Just the two low bytes are filled in, which
  // holds for areas below 65536 bytes.
  const std::string n = std::string{char(older.size() & 0xFF), char(older.size() >> 8), 0, 0};
  b.replace(kPhStringSize, 4, n);
  const std::string path = dir.file("old.ktm");
  kttest::writeFile(path, b);
  ScriptModule* m = read(path);
  ASSERT_NE(m, nullptr);
  ScriptSymbol* alpha = ktlFindInScope(&m->head, "ALPHA", false);
  ASSERT_NE(alpha, nullptr);
  // With no spelling in the file the text itself is shown, so the source's "Alpha" comes back in
  // capitals.
  EXPECT_STREQ(alpha->displayName, "ALPHA");
  ktlDropModule(m, true);
}

TEST_F(PcodeFileTest, EveryPrefixAndByteChangeEndsInAnError) {
  const std::string good = valid();
  const std::set<int32_t> allowed = {0, 66, 67, 69, 70};
  // The loop stops one short of the whole file, which would be valid. Each shorter prefix has to
  // fail, so 0 is not accepted here although the set allows it.
  for (size_t n = 0; n < good.size(); ++n) {
    const int32_t e = readBytes(good.substr(0, n));
    ASSERT_NE(e, 0) << "prefix " << n;
    ASSERT_TRUE(allowed.count(e)) << "prefix " << n << " error " << e;
  }
  // The masks flip all bits, the lowest bit and the highest: 0x04 becomes 0xFB, 0x05 and 0x84.
  // Small steps reach neighbouring codes and indexes, the high bit makes numbers negative or
  // large. A changed byte may still leave a valid file, so 0 is allowed.
  for (size_t at = 0; at < good.size(); ++at)
    for (uint8_t x : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
      std::string b = good;
      b[at] = char(uint8_t(b[at]) ^ x);
      const int32_t e = readBytes(b);
      ASSERT_TRUE(allowed.count(e)) << "byte " << at << " ^ " << int(x) << " error " << e;
    }
}

}  // namespace

namespace {

std::string le16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// The low half goes first: 0x00010002 gives 02 00 01 00.
std::string le32(uint32_t v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }

// A statement head of the record code with the byte after it.
std::string stmtHead(uint8_t code, char flag) {
  // The last byte tells whether a child follows the head: 1 before an expression's tree or a
  // loop's block, 0 when there is none. The braces make a string of the two characters given, so
  // the zero is kept as a byte.
  return std::string{char(code), 0} + le16(1) + le16(0) + le32(0) + le32(0) + le32(0) + flag;
}

// A file of one module whose body is its record and one statement; no
// strings, the given number of references.
std::string fileWithStatement(const std::string& stmt, int16_t refs = 1) {
  std::string body;
  // The module's own record, with -1 for its name because the file has no strings. It takes up
  // reference 0, which is why the default of one reference is enough.
  body += char(kPcModule) + le16(-1) + char(kSymModule) + le16(0) + le16(0) + le16(0);
  body += le16(0) + le16(0) + char(0) + le16(-1) + le16(1) + le16(-1) + le16(0) + char(0);
  body += le16(0) + le16(0) + le16(-1);
  body += stmt;
  // The fields have to add up to 46 bytes, so that with the name record the body starts at 50, the
  // offset written twice here. The version is built with braces on purpose: {1, 4} is the two
  // bytes 1 and 4, while parentheses would give one byte of value 4.
  std::string h = "KTLT" + std::string{1, 4} + le32(0) + le16(refs) + le16(0) + le32(0) + le16(0) +
                  le16(0) + le32(uint32_t(body.size())) + le32(0) + le32(0) + le32(50) + le32(0) +
                  le32(50);
  return h + le16(2) + std::string("T\0", 2) + body;
}

// The same with an expression statement of the tree's records.
std::string fileWithTree(const std::string& tree, int16_t refs = 1) {
  return fileWithStatement(stmtHead(kPcExpr, 1) + tree, refs);
}

std::string unaryChain(int n) {
  std::string t;
  // A unary record is followed directly by its operand, so n records in a row nest n deep around
  // the closing leaf.
  for (int i = 0; i < n; ++i) t += std::string{char(kPcUnary), char(kOpNodeSub), 1, 1, 0};
  return t + std::string{char(kPcLeaf), 0, 2, 1, 0, 0, 0, 0, 0};
}

TEST_F(PcodeFileTest, CraftedBodiesAreChecked) {
  struct Row {
    const char* what;
    std::string bytes;
    int32_t error;
  };
  // Nine bytes: the third is the node kind, the sixth and seventh the reference, the last two the
  // selector count. The rows below change one of these at a time; here the reference is 0, the
  // module itself.
  const std::string leaf{char(kPcLeaf), 0, 2, 1, 0, 0, 0, 0, 0};
  // The limits are tested from both sides: a chain of 998 is read and one of 1100 is not. With one
  // reference in the file, 0 is valid, 1 is past the table and gives 69, and -1 gives 70. A
  // procedure reference must stand directly on a leaf, so the same record above a unary node is
  // refused.
  const Row rows[] = {
      {"a leaf of the module", fileWithTree(leaf), 0},
      {"nesting of 1000", fileWithTree(unaryChain(998)), 0},
      {"nesting past 1000", fileWithTree(unaryChain(1100)), 67},
      {"a statement where a tree belongs", fileWithTree(std::string{char(kPcEnd)} + leaf), 67},
      {"a leaf of reference -1", fileWithTree(std::string{char(kPcLeaf), 0, 2, 1, 0, -1, -1, 0, 0}),
       70},
      {"a leaf of reference 1 of 1",
       fileWithTree(std::string{char(kPcLeaf), 0, 2, 1, 0, 1, 0, 0, 0}), 69},
      {"a node kind of another record",
       fileWithTree(std::string{char(kPcLeaf), 0, 1, 1, 0, 0, 0, 0, 0}), 67},
      {"a record crossing the body's end", fileWithTree(leaf.substr(0, 6)), 67},
      {"a selector count past the body",
       fileWithTree(std::string{char(kPcLeaf), 0, 2, 1, 0, 0, 0, 5, 0}), 67},
      {"no references", fileWithTree(leaf, 0), 67},
      {"a procedure reference of a node",
       fileWithTree(std::string{char(kPcUnary), char(kOpNodeProcRef), 1, 2, 0} + unaryChain(1)),
       67},
      {"a loop without its block", fileWithStatement(stmtHead(kPcWhile, 0)), 67},
      {"a loop whose block is another statement",
       fileWithStatement(stmtHead(kPcWhile, 1) + stmtHead(kPcExpr, 0)), 67},
      {"a statement code past the last", fileWithStatement(stmtHead(0xFF, 0)), 67},
      {"a statement code past the last but one", fileWithStatement(stmtHead(kPcContinue + 1, 0)),
       67},
      {"a loop with its block",
       fileWithStatement(stmtHead(kPcWhile, 1) + stmtHead(kPcBlock, 0) + le16(0)), 0},
      {"a procedure reference of a leaf",
       fileWithTree(std::string{char(kPcUnary), char(kOpNodeProcRef), 1, 2, 0} + leaf), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(readBytes(r.bytes), r.error) << r.what;
}

TEST_F(PcodeFileTest, ValueCellsOfOtherTypesAndSymbolsPastTheCountAreRefused) {
  st->moneyMode = 2;
  ASSERT_TRUE(write("VAR a = 1, n = $2.5;\n"));
  const std::string good = kttest::readFile(ktm());
  // The file is first read unchanged, so the errors below come from the single bytes altered.
  EXPECT_EQ(readBytes(good), 0);
  const size_t marker = good.find("7878787878");
  ASSERT_NE(marker, std::string::npos);
  std::string b = good;
  b[marker + 3] = '9';
  EXPECT_EQ(readBytes(b), 67) << "NUMERIC without its marker";
  // The INTEGER cell of 1: type 1 and the value's bytes.
  const size_t cell = good.find(std::string("\x01\x01\0\0\0", 5));
  ASSERT_NE(cell, std::string::npos);
  for (char type : {char(kValObject), char(kValMemAddr), char(kValProcRef), char(kValBool)}) {
    b = good;
    // Just the type byte changes and the value bytes stay, so the refusal rests on the type alone.
    b[cell] = type;
    EXPECT_EQ(readBytes(b), 67) << "a cell of type " << int(type);
  }
  b = good;
  const uint16_t refs = u16(good, kPhRefs);
  // The body still defines as many symbols as before, so the last of them finds no place in the
  // shortened table.
  b[kPhRefs] = char(refs - 1);
  EXPECT_EQ(readBytes(b), 67) << "more symbols than references";
}

}  // namespace

namespace {

int runPcode(const std::vector<std::string>& args, std::string* out) {
  // Runs the built ktlrun as a separate process and returns its exit status, with what it printed
  // in out.
  std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun"};
  argv.insert(argv.end(), args.begin(), args.end());
  return kttest::runProgram(argv, out);
}

const char* const kTwice = "MACRO Twice(x) RETURN x * 2; END;\nPrintLn(Twice(21));\n";

TEST(KtlRunPcode, WritesReadsAndRunsACompiledFile) {
  kttest::TempDir dir;
  const std::string mac = dir.file("lib.mac"), ktm = dir.file("lib.ktm");
  kttest::writeFile(mac, kTwice);
  std::string out;
  ASSERT_EQ(runPcode({"--pcode", "1003", mac}, &out), 0) << out;
  // Searched for and not compared whole, since the writing run prints its notes in the same
  // output. The run from the compiled file below prints none and is compared exactly.
  EXPECT_NE(out.find("42\r\n"), std::string::npos) << out;
  EXPECT_EQ(kttest::readFile(ktm).substr(0, 6), std::string("KTLT\x01\x04", 6));
  PcodeTest::checkFile(ktm);
  // With the source gone, the next run can take its result from the compiled file alone.
  std::remove(mac.c_str());
  ASSERT_EQ(runPcode({ktm}, &out), 0) << out;
  EXPECT_EQ(out, "42\r\n");
  // --check reads and stops.
  ASSERT_EQ(runPcode({"--check", ktm}, &out), 0) << out;
  EXPECT_EQ(out, "");
  kttest::writeFile(dir.file("cut.ktm"), kttest::readFile(ktm).substr(0, 60));
  // A file that cannot be read ends the program with status 1, and the error is the first thing
  // printed: rfind with position 0 matches at the start only.
  EXPECT_EQ(runPcode({dir.file("cut.ktm")}, &out), 1);
  EXPECT_EQ(out.rfind("error 66: ", 0), 0u) << out;
}

TEST(KtlRunPcode, ModesAndTheCompiledModuleFolder) {
  kttest::TempDir dir, ktms;
  const std::string mac = dir.file("lib.mac");
  kttest::writeFile(mac, kTwice);
  std::string out;
  // Without a writing mode no file is made.
  for (const char* mode : {"1000", "1001"}) {
    // The program still compiles and runs in these modes, so the status is 0 while no file
    // appears.
    ASSERT_EQ(runPcode({"--pcode", mode, mac}, &out), 0) << out;
    EXPECT_FALSE(fsExists(dir.file("lib.ktm").c_str()));
  }
  // --check compiles, writes into the folder given and runs nothing.
  ASSERT_EQ(runPcode({"--pcode", "1002", "--ktm-dir", ktms.path(), "--check", mac}, &out), 0);
  EXPECT_EQ(out.find("42"), std::string::npos) << out;
  // The folder given replaces the source's own: the compiled file must be in the one and absent
  // from the other.
  EXPECT_FALSE(fsExists(dir.file("lib.ktm").c_str()));
  ASSERT_TRUE(fsExists(ktms.file("lib.ktm").c_str()));
  ASSERT_EQ(runPcode({ktms.file("lib.ktm")}, &out), 0) << out;
  EXPECT_EQ(out, "42\r\n");
}

TEST(KtlRunPcode, RunsAsTheSourceRuns) {
  kttest::TempDir dir;
  const std::string mac = dir.file("r.mac");
  // The loop skips 3 and stops at 8, so total is 1 + 2 + 4 + 5 + 6 + 7 = 25, and i ends at 4.
  // Safe(2) gives 5, while Safe(0) divides by zero and returns -1 through its ONERROR part, so
  // error handling is also run from the file.
  kttest::writeFile(
      mac,
      "CLASS Account(start) VAR balance = start;\n"
      "  MACRO Deposit(x) balance = balance + x; RETURN balance END; END;\n"
      "MACRO Fact(n) IF (n <= 1) RETURN 1 END; RETURN n * Fact(n - 1) END;\n"
      "MACRO Safe(x) RETURN 10 / x; ONERROR (e) RETURN -1; END;\n"
      "VAR total = 0, i = 0;\n"
      "FOR (VAR k, 1, 10) IF (k == 3) CONTINUE END; IF (k == 8) BREAK END;\n"
      "  total = total + k; END;\n"
      "WHILE (i < 4) i = i + 1; END;\n"
      "[Total: #### i=## fact=########](total, i, Fact(10));\n"
      "[Safe ## ##](Safe(2), Safe(0));\n"
      "PrintLn(\"big \", 12345678901 * 2, \" money \", $12.34 + $0.66, \" \", 2.5 * 4);\n"
      "PrintLn(String(\"a\", 1, \"b\"), \" \", NOT (total > 100) AND total != 0);\n");
  std::string fromSource, fromFile;
  ASSERT_EQ(runPcode({"--pcode", "1003", mac}, &fromSource), 0) << fromSource;
  ASSERT_EQ(runPcode({dir.file("r.ktm")}, &fromFile), 0) << fromFile;
  // The run from source prints the writer's notes first. What follows the closing note is the
  // program's own output, and that must match the run from the file to the byte.
  const std::string done = "r.mac завершена \n";
  const size_t end = fromSource.find(done);
  ASSERT_NE(end, std::string::npos) << fromSource;
  EXPECT_EQ(fromSource.substr(end + done.size()), fromFile);
  // Anchors the comparison to a known result, as two equally wrong outputs would also match.
  // 3628800 has seven digits in a field of eight, hence the space.
  EXPECT_NE(fromFile.find("fact= 3628800"), std::string::npos) << fromFile;
  PcodeTest::checkFile(dir.file("r.ktm"));
}

TEST(KtlRunPcode, AWriteNeverFollowsALinkNorLeavesAPartialFile) {
  kttest::TempDir dir;
  const std::string mac = dir.file("lib.mac"), ktm = dir.file("lib.ktm");
  kttest::writeFile(mac, kTwice);
  kttest::writeFile(dir.file("victim"), "keep");
  // A link where the file belongs is neither followed nor replaced.
  ASSERT_EQ(::symlink("victim", ktm.c_str()), 0);
  std::string out;
  // A compiled file that cannot be written does not stop the program: the status is 0, a note
  // tells of the failure and the result is still printed.
  ASSERT_EQ(runPcode({"--pcode", "1003", mac}, &out), 0) << out;
  EXPECT_NE(out.find("NOTE: (P-Code) ошибка обращения к файлу "), std::string::npos) << out;
  EXPECT_NE(out.find("42"), std::string::npos) << out;
  EXPECT_EQ(kttest::readFile(dir.file("victim")), "keep");
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it to the victim and not show that the
  // link is still there.
  ASSERT_EQ(::lstat(ktm.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // With the link out of the way the write goes through, and its bytes are kept to compare with
  // after the failed write below.
  ASSERT_EQ(::unlink(ktm.c_str()), 0);
  ASSERT_EQ(runPcode({"--pcode", "1003", mac}, &out), 0) << out;
  const std::string old = kttest::readFile(ktm);
  // A third "*" takes the format letters from the next argument, which
  // the file cannot hold: no file is written and the old one stays.
  kttest::writeFile(mac, "VAR x = 5;\n[###](x:*:*:*, 4, 1, \"r\");\n");
  // The old compiled file is older than the edited source, so the run
  // compiles the source.
  struct utimbuf before{time(nullptr) - 60, time(nullptr) - 60};
  ASSERT_EQ(::utime(ktm.c_str(), &before), 0);
  ASSERT_EQ(runPcode({"--pcode", "1003", mac}, &out), 0) << out;
  EXPECT_NE(out.find("NOTE: (P-Code) Ошибка генерации pcode для модуля " + mac + " "),
            std::string::npos)
      << out;
  // The failed write leaves the run intact: 5 in the width of 4 taken from the arguments prints as
  // three spaces and the digit.
  EXPECT_NE(out.find("   5"), std::string::npos) << out;
  EXPECT_EQ(kttest::readFile(ktm), old);
  // A folder where the file belongs is not replaced.
  const std::string other = dir.file("other.mac");
  kttest::writeFile(other, kTwice);
  ASSERT_EQ(::mkdir(dir.file("other.ktm").c_str(), 0700), 0);
  ASSERT_EQ(runPcode({"--pcode", "1003", other}, &out), 0) << out;
  EXPECT_NE(out.find("NOTE: (P-Code) ошибка обращения к файлу "), std::string::npos) << out;
  std::string listing;
  kttest::runProgram({"/bin/ls", "-A", dir.path()}, &listing);
  // The whole listing is compared, hidden names included, so a temporary file left by one of the
  // failed writes would show.
  EXPECT_EQ(listing, "lib.ktm\nlib.mac\nother.ktm\nother.mac\nvictim\n");
}

}  // namespace

namespace {

// A class that is its own base, a method whose outer link is not a class
// or a procedure owned by a constant would send the interpreter's walks in
// circles or through the wrong layout: every such file is refused.
TEST_F(PcodeFileTest, LinksLeadWhereCompilingLeads) {
  ASSERT_TRUE(write(kClasses));
  const std::string good = kttest::readFile(ktm());
  const int16_t refs = int16_t(u16(good, kPhRefs));
  const uint32_t body = u32(good, kPhBodyAt), end = body + u32(good, kPhBodySize);
  // Where the links of the class and method records stand.
  std::vector<size_t> links;
  // Records are found by their code and, three bytes on, their kind. The bound of 27 keeps the
  // furthest link, two bytes at offset 24, inside the body. Four links are noted for a class and
  // two for a method; the one at 8 is the owner in both.
  for (size_t at = body; at + 27 <= end; ++at) {
    if (uint8_t(good[at]) == kPcClass && good[at + 3] == char(kSymClass))
      links.insert(links.end(), {at + 8, at + 15, at + 19, at + 24});
    if (uint8_t(good[at]) == kPcMethod && good[at + 3] == char(kSymMethod))
      links.insert(links.end(), {at + 8, at + 19});
  }
  // Two classes with four links each already make 8, so a smaller number means that the scan
  // missed records.
  ASSERT_GE(links.size(), 8u);
  int refused = 0;
  // Each link is pointed at each reference in turn, its own target included. Every index is in
  // range, so 69 cannot be the reason for a refusal: a file is either accepted or turned down with
  // 67 for where the link leads.
  for (size_t at : links)
    for (int16_t k = 0; k < refs; ++k) {
      std::string b = good;
      b[at] = char(k & 0xFF);
      b[at + 1] = char(k >> 8);
      const int32_t e = readBytes(b);
      ASSERT_TRUE(e == 0 || e == 67) << "link at " << at << " to " << k << ": " << e;
      refused += e == 67;
    }
  // Makes sure the sweep meets the check at all; if every link were accepted, the loop alone would
  // pass.
  EXPECT_GT(refused, 0);
}

}  // namespace

namespace {

TEST_F(PcodeTest, NotesAreCutAndFailuresLeaveWithTrapTwo) {
  const std::string longText(400, 'x');
  ktlPcodeNote("%s", longText.c_str());
  ktlPcodeNote("[%s]", nullptr);
  ASSERT_EQ(notes.size(), 2u);
  // The buffer's last place goes to the closing zero, so 399 or more characters are not kept whole
  // but cut to one less than its size. A null argument prints as nothing and does not disturb the
  // brackets around it.
  EXPECT_EQ(notes[0], std::string(kPcodeNoteSize - 1, 'x'));
  EXPECT_EQ(notes[1], "[]");
  const std::string message(100, 'm');
  const int32_t trap = ktlGuarded([&] { ktlPcodeFail(message.c_str(), "lib"); });
  EXPECT_EQ(trap, kTrapModuleFile);
  ASSERT_EQ(notes.size(), 3u);
  // The message is cut to 75 characters before the module name and a space are added, so a long
  // message cannot push the name out of the note.
  EXPECT_EQ(notes[2], std::string(75, 'm') + "lib ");
}

}  // namespace

namespace {

// The import records after the name: each module is loaded before the body
// is read, and one that does not load fails the read at its position.
TEST_F(PcodeFileTest, ImportsLoadBeforeTheBody) {
  ASSERT_TRUE(write("PrintLn(1);\n"));
  const std::string good = kttest::readFile(ktm());
  auto withImport = [&](const std::string& name) {
    std::string b = good;
    const std::string record = le16(int(name.size()) + 1) + name + '\0' + le16(7) + le16(3);
    // Without imports the body starts at 50, so the record goes in there. The import count is the
    // one header field changed; the offsets keep their old values and the file is still read.
    b.insert(50, record);
    b.replace(kPhImports, 2, le16(1));
    return b;
  };
  EXPECT_EQ(readBytes(withImport("system")), 0);
  const int32_t modules = ktlModuleCount(st);
  EXPECT_EQ(readBytes(withImport("nowhere")), 27);
  // The module being read is dropped again.
  EXPECT_EQ(ktlModuleCount(st), modules);
  auto* err = static_cast<TKtlError*>(st->errorObjectData);
  EXPECT_EQ(err->line, 7);
  EXPECT_EQ(err->column, 3);
  // 300 letters and the zero exceed the limit on names, and the answer is the same 66 as for an
  // overlong module name.
  EXPECT_EQ(readBytes(withImport(std::string(300, 'n'))), 66);
}

}  // namespace

namespace {

TEST_F(PcodeFileTest, FileAndRecordNamesAreCutToTwentyFourCharacters) {
  ASSERT_TRUE(write("FILE f(accounts) KEY 2;\n"));
  std::string b = kttest::readFile(ktm());
  const std::string shortName = std::string("accounts.dbt") + '\0';
  const std::string longName = std::string(30, 'a') + ".dbt" + '\0';
  // The search starts at the string area so that a match in the body is not taken. The name
  // declared as accounts is stored with its .dbt extension.
  const size_t at = b.find(shortName, u32(b, kPhStringsAt));
  ASSERT_NE(at, std::string::npos);
  b.replace(at, shortName.size(), longName);
  // The new name takes 35 bytes with its zero and the old one 13, so the area grows by 22. Without
  // the new size the reader would stop short of the strings' end.
  const uint32_t size = u32(b, kPhStringSize) + uint32_t(longName.size() - shortName.size());
  b.replace(kPhStringSize, 4, le32(size));
  const std::string path = dir.file("long.ktm");
  kttest::writeFile(path, b);
  ScriptModule* m = read(path);
  ASSERT_NE(m, nullptr);
  ScriptSymbol* f = ktlFindInScope(&m->head, "F", false);
  ASSERT_NE(f, nullptr);
  // The first 24 characters are all letters a, so the cut drops the last six of them and the
  // extension too.
  EXPECT_EQ(std::string(ktlBindingDecl(f)->name), std::string(24, 'a'));
  ktlDropModule(m, true);
}

}  // namespace
