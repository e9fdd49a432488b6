// Declarations: procedures and their redefinitions, methods, THIS and the
// class initialisers, parameters and types, variables and constants,
// arrays, file and record declarations with their options, WITH, IMPORT,
// ONERROR, LOCAL and PRIVATE, and the separators of bodies.
#include "ktl/ktldecl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ktl/ktlerror.h"
#include "ktl/ktllex.h"
#include "ktl/ktlload.h"
#include "ktl/ktlnameindex.h"
#include "ktl/ktlparse.h"
#include "ktltest.h"

namespace {

using ktltest::CompileError;
using List = std::vector<std::string>;

// Adds short readings of a compile's outcome to the base fixture: error codes, symbols with a
// scope, symbol lists as text and the global name index. They look at the latest compile(), so a
// test reads them before it compiles again.
class Decl : public ktltest::CompileTest {
 protected:
  // Gives the codes in the order reported, for tests where the positions do not matter.
  std::vector<int32_t> codes() const {
    std::vector<int32_t> out;
    for (const CompileError& e : errors) out.push_back(e.code);
    return out;
  }
  // Valid for names whose symbol carries a scope, such as procedures, methods and classes; for a
  // plain variable the cast would reach beyond its symbol. An unknown name stays null through the
  // cast.
  ScriptScopeSymbol* scoped(const char* name) const {
    return reinterpret_cast<ScriptScopeSymbol*>(symbol(name));
  }
  // The symbols of a list by upper-cased name, kind and slot: "NAME:kind:slot".
  static List names(RingList* list) {
    // Keeps the order of the list, which the tests rely on: parameters come in written order,
    // locals with the newest first.
    List out;
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
         s = static_cast<ScriptSymbol*>(ringNext(list, s)))
      out.push_back(std::string(s->name) + ":" + std::to_string(s->kind) + ":" +
                    std::to_string(s->slot));
    return out;
  }
  // Null here, while the symbol is found in its module, marks a declaration that other modules are
  // not offered: a local or a hidden one.
  ScriptSymbol* indexed(const char* name) const {
    return ktlNameIndexFind(static_cast<GlobalNameIndex*>(st->globalNames), name, false);
  }
};

TEST_F(Decl, ARedefinedProcedureIsCompiledUnderItsSubstitute) {
  EXPECT_EQ(compile("MACRO P() x = 1 END;\nMACRO P() y = 2 END"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{16, 2, 6, ""}}));
  ScriptScopeSymbol* redef = scoped("$KTLREDEFSYMBOL");
  ASSERT_NE(redef, nullptr);
  EXPECT_EQ(redef->head.kind, kSymProcedure);
  EXPECT_EQ(ringCount(&redef->scope.body), 2) << "its body is parsed: y = 2 and END";
  // The clash does not depend on the kind: a variable of the same name blocks a procedure as well.
  EXPECT_EQ(compile("VAR v;\nMACRO v() END"), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{16});
}

TEST_F(Decl, ProceduresHaveParametersTypesAndAnEndStatement) {
  // The text after the assertion is evaluated only when it fails, so reading errors[0] does no
  // harm on success, when the list is empty.
  ASSERT_EQ(compile("MACRO P(a : INTEGER, b @ : STRING, c : @MONEYL, d @, e) : DOUBLE\n"
                    "  VAR x, y\n"
                    "END"),
            1)
      << errors[0].code;
  ScriptScopeSymbol* p = scoped("P");
  ASSERT_NE(p, nullptr);
  // The two flags have different sources: typed parameters set the first and the result type after
  // the closing parenthesis sets the second.
  EXPECT_EQ(p->head.flags, kSymTypedParams | kSymTyped);
  EXPECT_EQ(p->scope.resultType, kValDouble);
  EXPECT_EQ(p->scope.paramCount, 5);
  // Parameters take slots downwards from -1 and locals upwards from 0, so the sign of a slot tells
  // the two apart although both have kind 2.
  EXPECT_EQ(names(&p->scope.parameters), (List{"A:2:-1", "B:2:-2", "C:2:-3", "D:2:-4", "E:2:-5"}));
  EXPECT_EQ(names(&p->scope.locals), (List{"Y:2:1", "X:2:0"}));
  struct Param {
    const char* name;
    uint8_t type;
    uint32_t flags;
  };
  // A reference may be marked after the name, as in b @, or before the type, as in @MONEYL. An
  // untyped d @ keeps type 0 and has no typed flag.
  const Param params[] = {{"A", kValInteger, kSymTyped},
                          {"B", kValString, kSymTyped | kSymByReference},
                          {"C", kValMoney, kSymTyped | kSymByReference},
                          {"D", 0, kSymByReference},
                          {"E", 0, 0}};
  for (const Param& want : params) {
    ScriptSymbol* s = ktlFindInScope(&p->head, want.name, false);
    ASSERT_NE(s, nullptr) << want.name;
    EXPECT_EQ(s->declaredType, want.type) << want.name;
    EXPECT_EQ(s->flags, want.flags) << want.name;
  }
  auto* end = static_cast<ScriptStmt*>(ringLast(&p->scope.body));
  EXPECT_EQ(end->kind, kStmtEnd);
  // The END statement is both the last one of the body and the one the scope points to; there is
  // no second copy.
  EXPECT_EQ(p->scope.endStatement, end);
  // The source has two line feeds and each counts as two, so the end lies 2 beyond the size of the
  // string.
  EXPECT_EQ(end->endOffset, int32_t(source.size()) + 2) << "after END (a line feed counts two)";
}

TEST_F(Decl, TypesAndTheirErrors) {
  ASSERT_EQ(compile("CLASS Acc() END;\nVAR a : Acc, b : VARIANT, c : BIGINT"), 1);
  EXPECT_EQ(symbol("A")->declaredType, kValObject);
  // A class used as a type sets two fields: the declared type says object, and classSymbol says of
  // which class.
  EXPECT_EQ(symbol("A")->classSymbol, symbol("ACC"));
  EXPECT_EQ(symbol("B")->declaredType, 0);
  // VARIANT has type 0, as an undeclared type would; the flag is what tells a written VARIANT from
  // no type at all.
  EXPECT_EQ(symbol("B")->flags, kSymTyped);
  EXPECT_EQ(symbol("C")->declaredType, kValBigInt);
  EXPECT_EQ(compile("VAR a : Nothing"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{62, 1, 8, ""}}));
  EXPECT_EQ(errors[0].detail, "Nothing");
  EXPECT_EQ(compile("MACRO P(a : 5) END"), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{62});
}

TEST_F(Decl, MethodsTakeTheirNumbersAndRedefineBaseMethods) {
  ASSERT_EQ(compile("CLASS A() MACRO M() END; MACRO N() END END;\n"
                    "CLASS (A) B() MACRO N() END; MACRO K() END END"),
            1)
      << errors[0].code;
  ScriptScopeSymbol* a = scoped("A");
  ScriptScopeSymbol* b = scoped("B");
  // The numbers below depend on this link: N exists in A with number 1, so B's N takes the same 1
  // and is marked as a redefinition, while the new K continues after the base class with 2.
  EXPECT_EQ(b->scope.baseClass, &a->head);
  auto method = [](ScriptScopeSymbol* cls, const char* name) {
    return reinterpret_cast<ScriptScopeSymbol*>(ktlFindInScope(&cls->head, name, false));
  };
  EXPECT_EQ(method(a, "M")->scope.methodNumber, 0);
  EXPECT_EQ(method(a, "N")->scope.methodNumber, 1);
  EXPECT_EQ(method(b, "N")->head.kind, kSymMethod);
  EXPECT_EQ(method(b, "N")->scope.methodNumber, 1);
  EXPECT_EQ(method(b, "N")->scope.redefinition, 1);
  EXPECT_EQ(method(b, "K")->scope.methodNumber, 2);
  // Within one class a repeated method name is an error, unlike a method that redefines one of the
  // base class.
  EXPECT_EQ(compile("CLASS A() MACRO M() END;\n MACRO M() END END"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{16, 2, 7, ""}}));
}

TEST_F(Decl, ThisComesFirstAndClassesGetInitialisers) {
  ASSERT_EQ(compile("CLASS Acc(start) VAR total; MACRO Add(n) total = total + n END END"), 1)
      << errors[0].code;
  ScriptScopeSymbol* cls = scoped("ACC");
  // THIS occupies slot -1 ahead of the written parameters, so the first of them, start, moves to
  // -2. The same holds in the method Add for its n.
  EXPECT_EQ(names(&cls->scope.parameters), (List{"THIS:2:-1", "START:2:-2"}));
  // The newest comes first, so the list shows that the initialiser, named INIT plus the class
  // name, was made before the property and the method.
  EXPECT_EQ(names(&cls->scope.locals), (List{"ADD:12:0", "TOTAL:13:0", "INITACC:14:0"}));
  ScriptSymbol* init = ktlFindInScope(&cls->head, "INITACC", false);
  EXPECT_EQ(init->classSymbol, &cls->head);
  ScriptSymbol* self = ktlFindInScope(&cls->head, "THIS", false);
  EXPECT_EQ(self->flags, kSymPredefined | kSymConstant | kSymTyped);
  EXPECT_EQ(self->declaredType, kValObject);
  EXPECT_EQ(self->classSymbol, &cls->head) << "THIS ends with its own class";
  auto* add = reinterpret_cast<ScriptScopeSymbol*>(ktlFindInScope(&cls->head, "ADD", false));
  EXPECT_EQ(names(&add->scope.parameters), (List{"THIS:2:-1", "N:2:-2"}));
  EXPECT_EQ(ktlFindInScope(&add->head, "THIS", false)->classSymbol, &cls->head);
  // The method reaches the class's property through its scope.
  auto* stmt = reinterpret_cast<ScriptExprStmt*>(ringFirst(&add->scope.body));
  // The left side of total = total + n is the class's own property symbol; a new local named total
  // would be another pointer.
  EXPECT_EQ(stmt->tree->left->symbol, ktlFindInScope(&cls->head, "TOTAL", false));
}

TEST_F(Decl, ClassErrors) {
  // The first error of each source is compared. Code 10 is for a missing base class name, 11 for a
  // base that is unknown or not a class, 12 for a missing class name and 80 for a class inside
  // another class, directly or within a method.
  expectFirstErrors({
      {"CLASS () A() END", {10, 1, 7, ""}},
      {"CLASS (Nothing) A() END", {11, 1, 7, ""}},
      {"VAR v; CLASS (v) A() END", {11, 1, 14, ""}},
      {"CLASS () END", {10, 1, 7, ""}},
      {"CLASS END", {12, 1, 6, ""}},
      {"CLASS A() END; CLASS A() END", {16, 1, 21, ""}},
      {"CLASS A()\n CLASS B() END;\nEND", {80, 2, 1, ""}},
      {"CLASS A() MACRO M()\n CLASS B() END END END", {80, 2, 1, ""}},
  });
}

TEST_F(Decl, VariablesConstantsAndTheirInitialisers) {
  ASSERT_EQ(compile("VAR a = 1, b : INTEGER, c;\nCONST k = 2 + 3"), 1);
  // A declaration without a value leaves no statement, so b and c do not appear and the module has
  // two statements for four names.
  EXPECT_EQ(statements(), (List{"1 0 (<- A 1)", "2 0 (<- K (+ 2 3))"}));
  auto* init = reinterpret_cast<ScriptExprStmt*>(ringLast(&module->scope.body));
  // The target of a constant's first value carries its own operation code, while the target of VAR
  // a = 1 has 0.
  EXPECT_EQ(init->tree->left->op, kOpNodeConstInit);
  EXPECT_EQ(init->head.line, 2);
  EXPECT_EQ(init->head.tokenOffset, 33) << "at the name k, minus one";
  auto* first = reinterpret_cast<ScriptExprStmt*>(ringFirst(&module->scope.body));
  EXPECT_EQ(first->tree->left->op, 0);
  EXPECT_EQ(symbol("K")->flags & kSymConstant, kSymConstant);
  EXPECT_EQ(symbol("A")->kind, kSymGlobalVar);
  EXPECT_NE(indexed("A"), nullptr);
  // VAR asks for declarations from then on.
  EXPECT_EQ(compile("x = 1;\nVAR a;\ny = 2"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{13, 3, 0, ""}}));
  // A constant needs its value at once; without one the error is 34.
  EXPECT_EQ(compile("CONST k"), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{34});
  // The second a clashes with the first within the same list, before its value matters.
  EXPECT_EQ(compile("VAR a, a = 1"), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{16});
  EXPECT_EQ(compile("VAR 5"), 0) << "a token other than a name declares nothing";
  EXPECT_EQ(codes(), std::vector<int32_t>{7}) << "and is left to the body";
}

TEST_F(Decl, ArraysAndPlaces) {
  ASSERT_EQ(compile("ARRAY a, b;\nLOCAL ARRAY c;\nMACRO P() ARRAY d; VAR e END"), 1);
  EXPECT_EQ(symbol("A")->kind, kSymArray);
  EXPECT_NE(indexed("B"), nullptr);
  // A local array belongs to the module's locals and starts their slots at 0, apart from the
  // globals A and B.
  EXPECT_EQ(names(&module->scope.locals), (List{"C:7:0"}));
  EXPECT_EQ(indexed("C"), nullptr);
  // Arrays and plain variables of a procedure share one run of slots: the array d takes 0 and the
  // variable e takes 1.
  EXPECT_EQ(names(&scoped("P")->scope.locals), (List{"E:2:1", "D:7:0"}));
}

TEST_F(Decl, LocalAndPrivateDeclarations) {
  ASSERT_EQ(
      compile("x = 0;\nLOCAL MACRO P() END; PRIVATE MACRO Q() END; LOCAL VAR a; PRIVATE VAR b;\n"
              "LOCAL CLASS C() END; x = a + b"),
      1)
      << errors[0].code;
  // LOCAL puts symbols into the module's locals, while PRIVATE ones are marked hidden instead and
  // are absent from this list. Both kinds stay out of the global name index, yet the module's own
  // code still reaches them in a + b.
  EXPECT_EQ(names(&module->scope.locals), (List{"C:10:0", "A:1:0", "P:4:0"}));
  EXPECT_EQ(indexed("P"), nullptr);
  EXPECT_EQ(indexed("A"), nullptr);
  EXPECT_EQ(indexed("Q"), nullptr);
  EXPECT_EQ(indexed("B"), nullptr);
  EXPECT_EQ(symbol("Q")->flags & kSymHidden, kSymHidden);
  EXPECT_EQ(symbol("B")->flags & kSymHidden, kSymHidden);
  EXPECT_EQ(statements().back(), "3 0 (<- X (+ A B))");
  // LOCAL must be followed by a declaration; a plain assignment after it is refused with code 7.
  EXPECT_EQ(compile("LOCAL x = 1"), 0);
  EXPECT_EQ(codes().front(), 7);
}

TEST_F(Decl, FileAndRecordDeclarations) {
  struct Row {
    const char* source;
    uint8_t kind;
    const char* name;
    int8_t openMode;
    int32_t key, dialog, recordLength;
    uint8_t blob;
    const char* dictionary;
  };
  // The rows pin the defaults. A bare name without a dictionary gets .dbt, but not for TXT or DBF,
  // and the 26 letters are cut to 24. The open mode is -2 when a FILE gives none, and the same
  // word differs by kind: WRITE is 0 for a data file and 1 for a text, APPEND is 2 for a text and
  // 1 for DBF. MEM turns a FILE into a record and BTR a RECORD into a file.
  const Row rows[] = {
      {"FILE f(accounts)", kSymFile, "accounts.dbt", -2, 0, 0, 0, 0, ""},
      {"FILE f(\"a.dat\", dict) KEY 2 WRITE BLOB", kSymFile, "a.dat", 0, 2, 0, 0, 1, "dict"},
      {"FILE f(x) SORT 1000 NORMAL", kSymFile, "x.dbt", 0, -1, 0, 0, 0, ""},
      {"FILE f(x) KEY 999", kSymFile, "x.dbt", -2, 999, 0, 0, 0, ""},
      {"FILE f(abcdefghijklmnopqrstuvwxyz)", kSymFile, "abcdefghijklmnopqrstuvwx", -2, 0, 0, 0, 0,
       ""},
      {"FILE f(\"lines.txt\") TXT", kSymTxtFile, "lines.txt", 0, 0, 0, 2048, 0, ""},
      {"FILE f(t) TXT 80 APPEND", kSymTxtFile, "t", 2, 0, 0, 80, 0, ""},
      {"FILE f(t) WRITE TXT", kSymTxtFile, "t", 1, 0, 0, 2048, 0, ""},
      {"RECORD r(struc)", kSymRecord, "struc.dbt", 0, 0, 0, 0, 0, ""},
      {"RECORD r(struc, lib) DIALOG", kSymRecord, "struc", 0, 0, 1, 0, 0, "lib"},
      {"FILE f(x) MEM", kSymRecord, "x.dbt", 0, 0, 0, 0, 0, ""},
      {"RECORD r(x) BTR", kSymFile, "x.dbt", -2, 0, 0, 0, 0, ""},
      {"FILE f(\"x.dbf\", dic) DBF", kSymDbfFile, "x.dbf", 0, 0, 0, 0, 0, "dic"},
      {"FILE f(x) DBF APPEND", kSymDbfFile, "x", 1, 0, 0, 0, 0, ""},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(compile(r.source), 1) << r.source << ": error " << errors[0].code;
    // Each source declares one variable, so it is the first global; the names given as arguments
    // come in as text.
    ScriptSymbol* s = module ? static_cast<ScriptSymbol*>(ringFirst(&module->globals)) : nullptr;
    ASSERT_NE(s, nullptr) << r.source;
    EXPECT_EQ(s->kind, r.kind) << r.source;
    ScriptBindingDecl* d = ktlBindingDecl(s);
    ASSERT_NE(d, nullptr) << r.source;
    EXPECT_STREQ(d->name, r.name) << r.source;
    EXPECT_EQ(d->openMode, r.openMode) << r.source;
    EXPECT_EQ(d->key, r.key) << r.source;
    EXPECT_EQ(d->dialog, r.dialog) << r.source;
    EXPECT_EQ(d->recordLength, r.recordLength) << r.source;
    EXPECT_EQ(d->blob, r.blob) << r.source;
    EXPECT_STREQ(d->dictionary, r.dictionary) << r.source;
  }
}

// Native code makes the same binding variables as the declarations.
TEST_F(Decl, NativeCodeMakesBindingVariables) {
  ktlNewNativeModule(
      st, "natives",
      [](ScriptModule* m) {
        // The calls that make variables work on the current module, so m is made current for them
        // and the former one is put back at the end.
        ScriptModule* before = ktlSetCurModule(m);
        ScriptBindingDecl given{};
        std::memset(given.name, 'n', sizeof given.name);  // no terminator: cut
        std::strcpy(given.dictionary, "dict");
        given.openMode = 1;
        given.key = 3;
        ktlNewFileVar("Accounts", kWhereGlobals, false, &given);
        // The true asks for a hidden variable, which therefore must be missing from the index
        // below. The null declaration stands for the defaults.
        ktlNewRecordVar("Rec", kWhereGlobals, true, nullptr);
        ktlNewArrayVar("Nums", kWhereGlobals, false);
        ktlNewTxtVar("Lines", kWhereGlobals, false, nullptr);
        ktlNewDbfVar("Table", kWhereGlobals, false, nullptr);
        ktlSetCurModule(before);
      },
      nullptr, nullptr, nullptr);
  // The module was registered as "natives" and is found in capitals, so the letter case of a
  // module name does not matter.
  ScriptModule* natives = ktlFindModule("NATIVES");
  ASSERT_NE(natives, nullptr);
  struct Row {
    const char* name;
    uint8_t kind;
    bool indexed, decl;
    int8_t openMode;
    int32_t key, recordLength;
    const char* dictionary;
  };
  const Row rows[] = {
      {"ACCOUNTS", kSymFile, true, true, 1, 3, 0, "dict"},
      {"REC", kSymRecord, false, true, 0, 0, 0, ""},  // hidden
      {"NUMS", kSymArray, true, false, 0, 0, 0, ""},
      {"LINES", kSymTxtFile, true, true, 0, 0, kTxtRecordLength, ""},
      {"TABLE", kSymDbfFile, true, true, 0, 0, 0, ""},
  };
  for (const Row& r : rows) {
    ScriptSymbol* s = ktlFindInScope(&natives->head, r.name, false);
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->kind, r.kind) << r.name;
    // Compares with the symbol itself, so another symbol of the same name in the index would not
    // pass for this one.
    EXPECT_EQ(indexed(r.name) == s, r.indexed) << r.name;
    ScriptBindingDecl* d = ktlBindingDecl(s);
    // An array has no binding declaration, and the remaining checks are skipped for it because
    // there is nothing to read.
    ASSERT_EQ(d != nullptr, r.decl) << r.name;
    if (!d) continue;
    EXPECT_EQ(d->openMode, r.openMode) << r.name;
    EXPECT_EQ(d->key, r.key) << r.name;
    EXPECT_EQ(d->recordLength, r.recordLength) << r.name;
    EXPECT_STREQ(d->dictionary, r.dictionary) << r.name;
    // The file's name was filled to the last byte without a terminator, so its length must be the
    // limit kDeclArgMax. The others were made without a declaration and have an empty name.
    EXPECT_EQ(std::strlen(d->name), size_t(r.decl && r.kind == kSymFile ? kDeclArgMax : 0))
        << r.name;
  }
  // In a procedure's scope they are locals with the next slots.
  ASSERT_EQ(compile("MACRO P() END"), 1);
  // The 7 is the first slot to hand out, so the array n gets 7 and the text variable t gets 8. The
  // scope has to be popped again, since the make calls act on the scope on top.
  ktlPushScope(symbol("P"), 7);
  ktlNewArrayVar("n", kWhereLocals, false);
  ScriptSymbol* lines = ktlNewTxtVar("t", kWhereLocals, false, nullptr);
  ktlPopScope();
  EXPECT_EQ(names(&scoped("P")->scope.locals), (List{"T:8:1", "N:7:0"}));
  EXPECT_EQ(indexed("N"), nullptr);
  EXPECT_EQ(ktlBindingDecl(lines)->recordLength, kTxtRecordLength);
}

// Native code finds a module's globals by name, in any case: variables,
// constants, procedures and classes, not hidden symbols or locals.
TEST_F(Decl, GlobalsAreFoundByName) {
  ASSERT_EQ(compile("VAR g; CONST k = 1; PRIVATE VAR h; MACRO P() VAR loc; END; CLASS C END;"),
            1);
  struct Row {
    const char* name;
    const char* found;  // the symbol's name, or null
  };
  // The names are given in mixed case and found in capitals. The hidden H and the procedure's LOC
  // exist but must not be found, like an unknown or an empty name.
  const Row rows[] = {{"g", "G"},      {"p", "P"},   {"C", "C"},      {"K", "K"},
                      {"H", nullptr},  {"LOC", nullptr}, {"none", nullptr}, {"", nullptr}};
  for (const Row& r : rows) {
    // Both lookups, over all modules and in the given one, must agree on every row.
    for (ScriptSymbol* s : {ktlFindGlobal(r.name), ktlFindGlobalIn(r.name, module)}) {
      if (!r.found) {
        EXPECT_EQ(s, nullptr) << r.name;
        continue;
      }
      ASSERT_NE(s, nullptr) << r.name;
      EXPECT_STREQ(s->name, r.found) << r.name;
    }
  }
  EXPECT_EQ(ktlFindGlobal(nullptr), nullptr);
  EXPECT_EQ(ktlFindGlobalIn("G", nullptr), nullptr);
}

TEST_F(Decl, FileDeclarationErrors) {
  // Code 23 is for a missing variable name, 24 for a missing or wrong argument, 25 for a KEY
  // without a number, and 16 for a name already taken, reported at the second f.
  expectFirstErrors({
      {"FILE (x)", {23, 1, 5, ""}},
      {"FILE f(x, 5)", {24, 1, 10, ""}},
      {"FILE f()", {24, 1, 8, ""}},
      {"FILE f(x) KEY y", {25, 1, 14, ""}},
      {"VAR f; FILE f(x)", {16, 1, 12, ""}},
  });
}

// The option words are keywords only inside a declaration's options.
TEST_F(Decl, OptionWordsAreNamesElsewhere) {
  // Here key is first the file's argument and then an assigned variable, and mem serves as a
  // variable before it serves as an option; after the semicolon the words are ordinary names
  // again.
  ASSERT_EQ(compile("mem = 1; FILE f(key) MEM; key = mem + txt"), 1) << errors[0].code;
  EXPECT_EQ(statements(), (List{"1 0 (<- MEM 1)", "1 0 (<- KEY (+ MEM TXT))"}));
  EXPECT_STREQ(ktlBindingDecl(symbol("F"))->name, "key.dbt");
}

TEST_F(Decl, WithBlocks) {
  ASSERT_EQ(compile("VAR w;\nWITH (w) x = 1 END;\ny = 2"), 0);
  EXPECT_EQ(codes(), (std::vector<int32_t>{13, 13})) << "x is not declared, nor y";
  ASSERT_EQ(compile("w = 1;\nWITH (w) x = 1 END;\ny = 2"), 1);
  // The block leaves no statement of its own: x = 1 stands between its neighbours in the module's
  // body. The source starts with w = 1 instead of VAR, so undeclared names are allowed.
  EXPECT_EQ(statements(), (List{"1 0 (<- W 1)", "2 0 (<- X 1)", "3 0 (<- Y 2)"}));
  EXPECT_EQ(compile("WITH () END"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{9, 1, 6, ""}}));
}

TEST_F(Decl, ImportsFindLoadedModulesOnly) {
  ScriptModule* other = nullptr;
  // Puts a module in the list without compiling it; that is enough for an import to find it, both
  // by bare name and by file name.
  ktlNewModuleListed(st, "Other.mac", &other, false, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  std::vector<std::string> traced;
  st->traceOptions = 2;
  // The former handler is copied into base while the new one is being built, so messages other
  // than the import trace still reach it.
  host.onMessage = [this, base = host.onMessage, &traced](int code, void* data) {
    if (code == kMsgImportTrace) {
      const auto* t = static_cast<const KtlImportTrace*>(data);
      // Word 1 holds the address of the name as written in the source and word 12 the line, which
      // gives "other@1" for the first import.
      traced.push_back(reinterpret_cast<const char*>(t->words[1]) + std::string("@") +
                       std::to_string(t->words[12]));
      for (int i : {0, 2, 10, 13, 22}) EXPECT_EQ(t->words[i], 0);
      return 0;
    }
    return base(code, data);
  };
  ASSERT_EQ(compile("IMPORT other, \"Other.mac\";\nx = 1"), 1) << errors[0].code;
  EXPECT_EQ(traced, (List{"other@1", "Other.mac@1"}));
  EXPECT_EQ(compile("x = 1;\nIMPORT Missing;\ny = 2"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{27, 2, 7, ""}}));
  EXPECT_EQ(errors[0].detail, "Missing");
  EXPECT_EQ(statements(), (List{"1 0 (<- X 1)"})) << "the failed import abandons the rest";
  EXPECT_EQ(compile("IMPORT 5"), 0);
  EXPECT_EQ(codes(), (std::vector<int32_t>{28, 7})) << "the number is left to the body";
}

TEST_F(Decl, OnErrorParts) {
  ASSERT_EQ(compile("MACRO P() x = 1 ONERROR (e) y = e END;\nz = 1 ONERROR w = 2"), 1)
      << errors[0].code;
  ScriptScopeSymbol* p = scoped("P");
  EXPECT_EQ(p->head.flags & kSymHasOnError, kSymHasOnError);
  ASSERT_NE(p->scope.onErrorVar, nullptr);
  EXPECT_STREQ(p->scope.onErrorVar->name, "E");
  EXPECT_EQ(p->scope.onErrorVar->kind, kSymLocalVar);
  EXPECT_EQ(p->scope.onErrorVar->flags, kSymOnErrorVar | kSymConstant | kSymTyped);
  // The statements after ONERROR go to a list of their own, while the END that follows them in the
  // text still closes the ordinary body.
  EXPECT_EQ(ringCount(&p->scope.errorBody), 1);
  EXPECT_EQ(ringCount(&p->scope.body), 2) << "x = 1 and END";
  EXPECT_EQ(module->head.flags & kSymHasOnError, kSymHasOnError);
  EXPECT_EQ(ringCount(&module->scope.errorBody), 1);
  // A parameter named after ONERROR is the variable itself.
  ASSERT_EQ(compile("MACRO P(e) ONERROR (e) END"), 1);
  // The existing parameter is reused with its slot -1 and gains the one flag. A variable made by
  // ONERROR itself is also constant and typed.
  EXPECT_EQ(scoped("P")->scope.onErrorVar->slot, -1);
  EXPECT_EQ(scoped("P")->scope.onErrorVar->flags, kSymOnErrorVar);
}

TEST_F(Decl, BodiesSeparateTheirDeclarations) {
  EXPECT_EQ(compile("MACRO P() END\nMACRO Q() END"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{8, 2, 0, ""}}));
  EXPECT_EQ(errors[0].detail, ";");
  EXPECT_EQ(compile("MACRO P() x = 1"), 0);
  EXPECT_EQ(codes(), (std::vector<int32_t>{8}));
  EXPECT_EQ(errors[0].detail, "end");
  ASSERT_EQ(compile("x = 1;\nEND"), 1);
  ASSERT_NE(module->scope.endStatement, nullptr);
  // A closing END is allowed in a module too and becomes a statement of kind 6 without a tree.
  EXPECT_EQ(statements(), (List{"1 0 (<- X 1)", "2 6"}));
  EXPECT_EQ(compile("MACRO () END"), 0);
  EXPECT_EQ(errors, (std::vector<CompileError>{{9, 1, 6, ""}}));
}

TEST_F(Decl, CodePageWordsAreAnnounced) {
  std::vector<int> modes;
  // The callback is a plain function pointer and cannot capture, so it reaches the test's vector
  // through this static pointer, which must be set before compiling.
  static std::vector<int>* seen;
  seen = &modes;
  ScriptLexSource src;
  // Reads the current source first and changes one field, so that the other callbacks keep feeding
  // the fixture's text.
  ktlLexGetSource(&src);
  src.codePage = [](int ansi, intptr_t) { seen->push_back(ansi); };
  ktlLexSetSource(&src);
  ASSERT_EQ(compile("CPWIN x = 1; CPDOS y = 2"), 1) << errors[0].code;
  // The first 0 is announced before either word is met; CPWIN then gives 1 and CPDOS gives 0.
  EXPECT_EQ(modes, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(statements(), (List{"1 0 (<- X 1)", "1 0 (<- Y 2)"}));
}

TEST_F(Decl, ALoadedModuleOfTheNameIsKept) {
  ASSERT_EQ(compile("x = 1"), 1);
  ScriptModule* loaded = module;
  // An unfinished assignment would fail to compile, so the result 1 below can come only from the
  // module already loaded.
  source = "y = ";
  at = 0;
  ScriptModule* again = nullptr;
  // The directory differs from the loaded module's, so the match is made by the file's own name.
  EXPECT_EQ(ktlCompileModuleSource("/elsewhere/T.mac", false, &again), 1);
  EXPECT_EQ(again, loaded);
  EXPECT_EQ(at, 0u) << "the source is not read";
  EXPECT_EQ(statements(), (List{"1 0 (<- X 1)"}));
}

TEST_F(Decl, AFailedCompilationLeavesNoModule) {
  // The empty argument lies inside an IF within a procedure, so P is already declared when the
  // error comes and its index entry has to be taken back with the module.
  EXPECT_EQ(compile("MACRO P(a) IF (a) f(a, ) END END", false), 0);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(ktlFindModule("t.mac"), nullptr);
  EXPECT_EQ(indexed("P"), nullptr);
}

}  // namespace
