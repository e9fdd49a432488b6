// The statement and expression parser: tree shapes by precedence, one
// small source per error with its position, selectors and argument rings,
// format items, templates, statement kinds, the statement index with its
// offsets, the nesting limit and the arena.
#include "ktl/ktlparse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktllex.h"
#include "ktl/ktlservices.h"
#include "ktltest.h"

namespace {

using ktltest::CompileError;
using List = std::vector<std::string>;

// Adds readers for the compiled result to the shared compile fixture: a test calls compile()
// first, then looks at the module through first() and firstTree() and at the recorded errors
// through codes().
class Parse : public ktltest::CompileTest {
 protected:
  // The first statement of the module's body.
  ScriptStmt* first() const {
    // The module is null after an abandoned compilation, so this answers null there instead of
    // reaching into a missing body.
    return module ? static_cast<ScriptStmt*>(ringFirst(&module->scope.body)) : nullptr;
  }
  ScriptNode* firstTree() const {
    ScriptStmt* s = first();
    // The kind is checked before the cast because only an expression record has a tree. Other
    // statements give null, so tests that use the result directly must compile an expression
    // first.
    return s && s->kind == kStmtExpr ? reinterpret_cast<ScriptExprStmt*>(s)->tree : nullptr;
  }
  // Codes in the order they were reported, without positions, so that a test can compare a whole
  // error sequence with one list.
  std::vector<int32_t> codes() const {
    std::vector<int32_t> out;
    for (const CompileError& e : errors) out.push_back(e.code);
    return out;
  }
};

TEST_F(Parse, OperatorsNestByPrecedence) {
  struct Row {
    const char* source;
    const char* tree;
  };
  // Trees are in prefix form, with names in upper case and members as written. Unary minus covers
  // a whole product, so -a * b is (- (* A B)), but it ends before a sum, so -a + b is (+ (- A) B).
  // Unary plus leaves no node. Assignment groups to the right, the arithmetic operators to the
  // left.
  const Row rows[] = {
      {"a = b = -c * d + e OR f", "(<- A (<- B (|| (+ (- (* C D)) E) F)))"},
      {"a + b * c", "(+ A (* B C))"},
      {"a * b + c", "(+ (* A B) C)"},
      {"a - b - c", "(- (- A B) C)"},
      {"a / b * c", "(* (/ A B) C)"},
      {"-a * b", "(- (* A B))"},
      {"-a + b", "(+ (- A) B)"},
      {"+a + b", "(+ A B)"},
      {"NOT a AND b", "(&& (NOT A) B)"},
      {"a OR b AND c", "(|| A (&& B C))"},
      {"NOT NOT a", "(NOT (NOT A))"},
      {"a < b + 1", "(< A (+ B 1))"},
      {"a + 1 >= b * 2", "(>= (+ A 1) (* B 2))"},
      {"a == b", "(== A B)"},
      {"a != b", "(!= A B)"},
      {"a <= b", "(<= A B)"},
      {"a > b", "(> A B)"},
      {"(a + b) * c", "(* (+ A B) C)"},
      {"x = (y = 2) + 1", "(<- X (+ (<- Y 2) 1))"},
      {"x = a < b", "(<- X (< A B))"},
      {"s = \"text\"", "(<- S \"text\")"},
      {"{Special Name} = 1", "(<- {SPECIAL NAME} 1)"},
      {"f()", "F"},
      {"f(a, b)", "F(A,B)"},
      {"f(a)(b)", "F(A)(B)"},
      {"a[1, 2]", "A[1,2]"},
      {"a.b.Cd", "A.b.Cd"},
      {"a.b(1).c[2]", "A.b(1).c[2]"},
      {"f(@a, b + 1)", "F(@A,(+ B 1))"},
      {"f(g(h(1)))", "F(G(H(1)))"},
      {"a.", "A."},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(tree(r.source), r.tree) << r.source;
    // The streamed text is evaluated only when the check fails, so errors[0] is not read while the
    // list is empty.
    EXPECT_TRUE(errors.empty()) << r.source << ": error " << errors[0].code;
  }
}

TEST_F(Parse, NodeDepthsAndKinds) {
  ASSERT_EQ(compile("x = -(a + b * c)"), 1);
  ScriptNode* t = firstTree();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, kNodeBinary);
  EXPECT_EQ(t->op, kOpNodeAssign);
  // A node is one deeper than its deeper child and parentheses add nothing: b * c is 2, a + (b *
  // c) is 3, the minus is 4 and the assignment is 5.
  EXPECT_EQ(t->depth, 5);
  EXPECT_EQ(t->left->kind, kNodeLeaf);
  EXPECT_EQ(t->left->depth, 1);
  EXPECT_EQ(t->right->kind, kNodeUnary);
  // Unary minus shares its operator code with subtraction, so code that reads a tree has to look
  // at the node kind as well.
  EXPECT_EQ(t->right->op, kOpNodeSub);
  EXPECT_EQ(t->right->depth, 4);
  EXPECT_EQ(t->right->operand->right->depth, 2);
}

TEST_F(Parse, LiteralsShareConstantsOfTheirTypeAndValue) {
  ASSERT_EQ(compile("x = 5 + 5 + 5.0 + \"5\""), 1);
  // Four literals but three constants: both 5s share one, while 5.0 and "5" have types of their
  // own.
  EXPECT_EQ(ringCount(&module->constants), 3);
  ScriptNode* sum = firstTree()->right;
  // The sum groups to the left as ((5 + 5) + 5.0) + "5", so three steps left reach the first 5,
  // its sibling is the second 5, and the right child one level up is 5.0.
  ScriptSymbol* five = sum->left->left->left->symbol;
  EXPECT_EQ(sum->left->left->right->symbol, five);
  EXPECT_NE(sum->left->right->symbol, five);
  EXPECT_EQ(five->flags, kSymPredefined | kSymConstant);
  EXPECT_EQ(five->value.type, kValInteger);
}

// An "@" before a procedure makes a reference node; before a variable it
// is dropped.
TEST_F(Parse, AtMakesProcedureReferences) {
  ASSERT_EQ(compile("MACRO P() END;\nr = @P;\nv = 1;\nr = @v"), 1);
  // Each entry is the source line, the statement kind and, where there is one, the tree. The whole
  // macro is the single entry "1 6".
  EXPECT_EQ(statements(), (List{"1 6", "2 0 (<- R (@ P))", "3 0 (<- V 1)", "4 0 (<- R V)"}));
  // In front of a parenthesised expression there is no name to refer to, so the "@" is error 33.
  EXPECT_EQ(compile("r = @(a + b)"), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{33});
}

// One source per error the parser reports, with its line and column (the
// column counts from 0; errors of the whole statement stand at its start).
TEST_F(Parse, ErrorsAreReportedAtTheirPositions) {
  expectFirstErrors({
      {"x = 1\ny = 2", {8, 2, 0, ""}},                // ";" missing
      {"f(a,)", {7, 1, 4, ""}},                       // "," before ")"
      {"a[1,]", {7, 1, 4, ""}},                       // "," before "]"
      {"x = ;", {14, 1, 0, ""}},                      // no expression
      {"x = a +", {14, 1, 0, ""}},                    //
      {"a[] = 1", {26, 1, 0, ""}},                    // empty brackets
      {"x = (1", {8, 1, 6, ""}},                      // ")" missing
      {"1 = x", {32, 1, 2, ""}},                      // not a name
      {"a + b = c", {32, 1, 6, ""}},                  //
      {"x = +\"s\"", {78, 1, 5, ""}},                 // unary plus
      {"f(x : 10 : R)", {19, 1, 11, ""}},             // upper-case letter
      {"f(x : q)", {19, 1, 6, ""}},                   // no such letter
      {"f(x : \"r\")", {19, 1, 6, ""}},               //
      {"IF (1) ELSE ELIF (2) END", {81, 1, 12, ""}},  //
      {"IF (1) ELSE ELSE END", {29, 1, 12, ""}},      //
      {"IF 1) END", {8, 1, 3, ""}},                   // "(" missing
      {"WHILE (1) x = 1", {8, 1, 15, ""}},            // END missing
      {"FOR (VAR) END", {8, 1, 8, ""}},               // name missing
      {"FOR (a + 1, 1, 2) END", {32, 1, 10, ""}},     // variable not a name
      {"VAR i; FOR (VAR i) END", {16, 1, 16, ""}},    // redefined
      {"VAR x; y = 1", {13, 1, 7, ""}},               // undefined
  });
}

TEST_F(Parse, TwoRelationsLeaveTheSecondOperatorToTheCaller) {
  EXPECT_EQ(compile("x = a < b < c"), 0);
  // One relation is parsed per expression. The second "<" then fits neither the expression nor the
  // end of the statement, which gives two errors, yet the statement built so far is kept as x = a
  // < b.
  EXPECT_EQ(codes(), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(statements().front(), "1 0 (<- X (< A B))");
}

TEST_F(Parse, ArgumentsAndIndexesAreNumberedAndRingedLastFirst) {
  ASSERT_EQ(compile("f(a, b, c)[i, j]"), 1);
  ScriptNode* leaf = firstTree();
  std::vector<int> numbers;
  std::vector<ScriptArgSelector*> sels;
  for (auto* s = static_cast<ScriptSelector*>(ringFirst(&leaf->selectors)); s;
       s = static_cast<ScriptSelector*>(ringNext(&leaf->selectors, s))) {
    // The call and the index share the leaf's one selector ring in source order, so a single walk
    // meets a, b, c and then i, j.
    ScriptArgSelector* a = ktlArgSelector(s);
    ASSERT_NE(a, nullptr);
    // These are the values a selector has straight from the parser, before a member has been
    // looked up.
    EXPECT_EQ(s->member, -1);
    EXPECT_EQ(s->second, -1);
    EXPECT_EQ(s->identity, 0u);
    numbers.push_back(a->number);
    sels.push_back(a);
  }
  // Indexes count from 1000, so the number alone tells an index from a call argument.
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 1000, 1001}));
  // Walked from its first element, the ring of a call gives its arguments
  // last to first; the indexes have a ring of their own.
  RingList ring;
  // ktlArgRing fills in a ring head from the first selector of a group. Starting at sels[0] gives
  // the call's three arguments and starting at sels[3] gives the two indexes.
  ktlArgRing(sels[0], &ring);
  std::vector<std::string> order;
  for (auto* a = static_cast<ScriptArg*>(ringFirst(&ring)); a;
       a = static_cast<ScriptArg*>(ringNext(&ring, a)))
    order.push_back(ktlTreeText(a->expr));
  EXPECT_EQ(order, (List{"C", "B", "A"}));
  ktlArgRing(sels[3], &ring);
  EXPECT_EQ(ringCount(&ring), 2);
  // The addresses are equal because the ring links the arguments inside the selectors themselves,
  // not copies. Last to first, j comes before i.
  EXPECT_EQ(ringFirst(&ring), &sels[4]->arg);
}

TEST_F(Parse, MemberSelectorsKeepTheirNameAsWritten) {
  ASSERT_EQ(compile("a.Total.(1)"), 1);
  ScriptNode* leaf = firstTree();
  auto* total = static_cast<ScriptSelector*>(ringFirst(&leaf->selectors));
  EXPECT_EQ(total->kind, kSelMember);
  EXPECT_STREQ(ktlSelectorName(total), "Total");
  // A named member starts with member -1, while the nameless one, written as a dot directly before
  // the parenthesis, has an empty name and member 0.
  EXPECT_EQ(total->member, -1);
  auto* nameless = static_cast<ScriptSelector*>(ringNext(&leaf->selectors, total));
  EXPECT_STREQ(ktlSelectorName(nameless), "");
  EXPECT_EQ(nameless->member, 0);
  EXPECT_EQ(ktlTreeText(leaf), "A.Total.(1)");
}

TEST_F(Parse, FormatItemsSetWidthPrecisionAndFlags) {
  struct Row {
    const char* args;
    int32_t width, precision;
    uint32_t flags;
  };
  // Width 0 and precision -1 mean that none was written. A "*" takes the value from the next
  // argument, and the parser accepts it even where no further argument follows. Words count by
  // their first letter, so left is 0x1 and thousand is 0x8, but i combines with the letter after
  // it: iv is 0x400 | 0x800 = 0xC00.
  const Row rows[] = {
      {"x", 0, -1, 0},
      {"x : 10 : 2 : r", 10, 2, 0x2},
      {"x:*:*", kArgFromNext, kArgFromNext, 0},
      {"x:*:*:*", kArgFromNext, kArgFromNext, kArgFlagsFromNext},
      {"x:8:*", 8, kArgFromNext, 0},
      {"@x", 0, -1, kArgByReference},
      {"@x:5:left:thousand", 5, -1, kArgByReference | 0x1 | 0x8},
      {"x:iv", 0, -1, 0xC00},
      {"x:is:z", 0, -1, 0x4400 | 0x100},
      {"x:i", 0, -1, 0x400},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(compile(std::string("f(") + r.args + ")"), 1) << r.args;
    auto* sel = ktlArgSelector(static_cast<ScriptSelector*>(ringFirst(&firstTree()->selectors)));
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->arg.width, r.width) << r.args;
    EXPECT_EQ(sel->arg.precision, r.precision) << r.args;
    EXPECT_EQ(sel->arg.flags, r.flags) << r.args;
  }
}

TEST_F(Parse, FormatLettersOfTexts) {
  struct Row {
    const char* text;
    int32_t flags;
  };
  // Flags from several sections are joined and empty sections are skipped: ":r:t" is 0x2 | 0x8 =
  // 0xA and ":l::z" is 0x1 | 0x100 = 0x101. The letter c sets the bits of both l and r, and v and
  // x share one bit.
  const Row rows[] = {
      {"", 0},      {"a", 0x4},    {"c", 0x3},     {"d", 0x10},      {"e", 0x8000}, {"f", 0x200},
      {"i", 0x400}, {"iv", 0xC00}, {"is", 0x4400}, {"l", 0x1},       {"m", 0x40},   {"o", 0x1000},
      {"r", 0x2},   {"s", 0x4000}, {"t", 0x8},     {"v", 0x800},     {"x", 0x800},  {"w", 0x80},
      {"z", 0x100}, {":r:t", 0xA}, {"right", 0x2}, {":l::z", 0x101}, {"::", 0},
  };
  for (const Row& r : rows) {
    // Cleared in each round, so the codes checked after the loop come from the last call alone.
    errors.clear();
    EXPECT_EQ(ktlFmtFlags(0, r.text), r.flags) << r.text;
    EXPECT_TRUE(errors.empty()) << r.text;
  }
  st->compiling = 1;
  // The flags passed in are kept and a bad letter does not stop the scan: 0x10 | 0x2 | 0x8 = 0x1A,
  // with one error 19 for Q.
  EXPECT_EQ(ktlFmtFlags(0x10, ":r:Q:t"), 0x1A);
  EXPECT_EQ(codes(), (std::vector<int32_t>{19}));
  st->compiling = 0;
}

// The statement kinds, and the index: IF and WHILE records are not in it,
// their blocks are, in source order.
TEST_F(Parse, StatementKindsAndTheIndex) {
  const char* text =
      "IF (a) x = 1;\n"
      "ELIF (b) x = 2\n"
      "ELSE x = 3 END;\n"
      "WHILE (x < 10) x = x + 1; CONTINUE END;\n"
      "FOR (VAR i : INTEGER, 1, 10, 2) BREAK END;\n"
      "FOR BREAK END;\n"
      "RETURN;\n"
      "RETURN x + 1";
  ASSERT_EQ(compile(text), 1) << (errors.empty() ? 0 : errors[0].code);
  // Kind 7 is a block, shown with its condition; an ELSE block has none, hence "3 7". Unlike IF
  // and WHILE, a FOR record is itself in the index, as in "5 8", followed by its body.
  EXPECT_EQ(statements(), (List{"1 7 A", "1 0 (<- X 1)", "2 7 B", "2 0 (<- X 2)", "3 7",
                                "3 0 (<- X 3)", "4 7 (< X 10)", "4 0 (<- X (+ X 1))", "4 11", "5 8",
                                "5 10", "6 8", "6 10", "7 3", "8 3 (+ X 1)"}));
  std::vector<int32_t> bodyKinds;
  for (auto* s = static_cast<ScriptStmt*>(ringFirst(&module->scope.body)); s;
       s = static_cast<ScriptStmt*>(ringNext(&module->scope.body, s)))
    bodyKinds.push_back(s->kind);
  // The module body holds just the six outer statements: IF, WHILE, two FORs and two RETURNs.
  // Nested statements hang in the rings of their blocks.
  EXPECT_EQ(bodyKinds, (std::vector<int32_t>{2, 1, 8, 8, 3, 3}));
  auto* ifs = reinterpret_cast<ScriptIfStmt*>(first());
  EXPECT_EQ(ringCount(&ifs->blocks), 3);
  // The IF record is not indexed and its offsets stay 0; the branches carry the offsets instead.
  EXPECT_EQ(ifs->head.tokenOffset, 0);
  EXPECT_EQ(ifs->head.endOffset, 0);
  // ringAt counts from 0, so 2 is the third outer statement, the FOR with a variable, and 3 is the
  // bare FOR.
  auto* loop = reinterpret_cast<ScriptForStmt*>(ringAt(&module->scope.body, 2));
  EXPECT_EQ(ktlTreeText(loop->variable), "I");
  EXPECT_EQ(loop->variable->symbol->declaredType, kValInteger);
  EXPECT_EQ(ktlTreeText(loop->first), "1");
  EXPECT_EQ(ktlTreeText(loop->second), "10");
  EXPECT_EQ(ktlTreeText(loop->third), "2");
  auto* bare = reinterpret_cast<ScriptForStmt*>(ringAt(&module->scope.body, 3));
  // A bare FOR is the same record with null trees, so code that reads a loop must test them before
  // use.
  EXPECT_EQ(bare->variable, nullptr);
  EXPECT_EQ(bare->first, nullptr);
}

TEST_F(Parse, ASecondElseIsReportedAndKept) {
  EXPECT_EQ(compile("IF (1) a = 1 ELSE a = 2 ELSE a = 3 END"), 0);
  // Error 29 is the only one: parsing goes on through the extra block, so it causes no follow-up
  // errors, and the block stays in the ring as the third.
  EXPECT_EQ(codes(), (std::vector<int32_t>{29}));
  auto* ifs = reinterpret_cast<ScriptIfStmt*>(first());
  EXPECT_EQ(ringCount(&ifs->blocks), 3);
}

// Offsets count a line feed as two characters; a statement's text starts
// where the one before ended, its token offset is its first token's minus
// one; an IF branch runs from its keyword to its closing parenthesis and
// an ELSE block has no token or end offset.
TEST_F(Parse, StatementOffsets) {
  // With the line feed counted as two, the characters run: "x = 1;" 0 to 5, the line feed 6 and 7,
  // two blanks 8 and 9, IF at 10.
  ASSERT_EQ(compile("x = 1;\n  IF (x) y = 22 ELSE y = 3 END"), 1);
  struct Offsets {
    int32_t start, token, end;
  };
  std::vector<Offsets> got;
  for (auto* s = static_cast<ScriptStmt*>(ringFirst(&module->statements)); s;
       s = static_cast<ScriptStmt*>(ringNext(&module->statements, s)))
    got.push_back({s->startOffset, s->tokenOffset, s->endOffset});
  // Five indexed records: x = 1, the IF branch, y = 22, the ELSE block and y = 3. The assertion
  // also guards the element accesses below.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].start, 0);
  // The first token stands at 0, and one less than that is -1, so a negative token offset is a
  // regular value here.
  EXPECT_EQ(got[0].token, -1);
  EXPECT_EQ(got[0].end, 5);
  EXPECT_EQ(got[1].start, 5);  // the IF branch: "IF" at 10 to ")" ending at 16
  EXPECT_EQ(got[1].token, 9);
  EXPECT_EQ(got[1].end, 16);
  // The first y stands at 17 and "y = 22" is six characters long, hence 16 and 23.
  EXPECT_EQ(got[2].token, 16);  // y = 22
  EXPECT_EQ(got[2].end, 23);
  EXPECT_EQ(got[3].token, 0);  // ELSE
  EXPECT_EQ(got[3].end, 0);
  // The second y stands at 29, after ELSE at 24 to 27 and a blank, hence 28; five characters later
  // the end is 34.
  EXPECT_EQ(got[4].token, 28);  // y = 3
  EXPECT_EQ(got[4].end, 34);
}

TEST_F(Parse, TemplatesKeepTheirColumnsAndArgumentsLastFirst) {
  ASSERT_EQ(compile("  [Sum: ####   \n    to ##.\n\n  ](a, b : 5)"), 1);
  auto* t = reinterpret_cast<ScriptTemplateStmt*>(first());
  ASSERT_EQ(t->head.kind, kStmtTemplate);
  List lines;
  for (auto* l = static_cast<ScriptTextLine*>(ringFirst(&t->lines)); l;
       l = static_cast<ScriptTextLine*>(ringNext(&t->lines, l)))
    lines.push_back(ktlLineText(l));
  // Columns count from the opening bracket, which itself becomes a blank. The bracket is at column
  // 2, so Sum at column 3 gets one blank and "to" at column 4 gets two. Trailing blanks are
  // dropped, the empty line is kept, and the line holding just the closing bracket adds none.
  EXPECT_EQ(lines, (List{" Sum: ####", "  to ##.", ""}));
  List args;
  for (auto* a = static_cast<ScriptArg*>(ringFirst(&t->args)); a;
       a = static_cast<ScriptArg*>(ringNext(&t->args, a)))
    args.push_back(ktlTreeText(a->expr) + ":" + std::to_string(a->width));
  // The ring runs from the last argument to the first, as in a call; a has no width written and so
  // gets 0.
  EXPECT_EQ(args, (List{"B:5", "A:0"}));
  EXPECT_EQ(t->producesText, 0);
  EXPECT_EQ(t->produced, nullptr);

  ASSERT_EQ(compile("[one]; [\ttwo]"), 1);
  EXPECT_EQ(statements(), (List{"1 4", "1 4"}));
  auto* second = reinterpret_cast<ScriptTemplateStmt*>(ringAt(&module->scope.body, 1));
  // The tab moves to the next multiple of 8 in the source line. The bracket is at column 7 and the
  // tab at 8, so the text lands at column 16, which is 9 blanks from the bracket.
  EXPECT_STREQ(ktlLineText(static_cast<ScriptTextLine*>(ringFirst(&second->lines))),
               "         two");
}

TEST_F(Parse, TemplateArgumentsWithoutCommaAndUnclosedTemplates) {
  EXPECT_EQ(compile("[# #](a b)"), 0);
  // The missing comma is reported once and both arguments are still taken.
  EXPECT_EQ(codes(), (std::vector<int32_t>{8}));
  auto* t = reinterpret_cast<ScriptTemplateStmt*>(first());
  EXPECT_EQ(ringCount(&t->args), 2);
  EXPECT_EQ(compile("[open\nline"), 0);
  EXPECT_EQ(codes().front(), 22);
}

TEST_F(Parse, LabelledExpressionLists) {
  const std::string text =
      std::string("<total> a + 1") + char(kLexListSepChar) + " b" + char(kLexListSepChar) + "<> c";
  // A reader delivering the list separator as its own code.
  source = text;
  // The reader below takes its bytes from source beginning at this index, so it has to start again
  // from 0.
  at = 0;
  errors.clear();
  ScriptModule* m = nullptr;
  ktlNewModuleListed(st, "l.mac", &m, false, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  // The label list parser is called directly, so the test itself sets up the session, the
  // compiling flag and the import chain for it.
  ScriptCompilePos pos{-1, -1, -1, -1, -1, -1, nullptr, m};
  st->compilerSession = &pos;
  st->compiling = 1;
  st->importChain = m;
  // Bytes 0xF6 stand for the separator in this text; the reader maps them.
  for (char& c : source)
    if (c == char(kLexListSepChar)) c = '\xF6';
  struct Sep {
    // The lexer takes a plain function and an integer for its data, so the fixture travels as an
    // intptr_t and is cast back here.
    static int read(intptr_t self) {
      auto* t = reinterpret_cast<Parse*>(self);
      if (t->at >= t->source.size()) return -1;
      // Without the unsigned cast, bytes above 127 could come out negative, and 0xFF would look
      // like the -1 that ends the text.
      const int c = static_cast<unsigned char>(t->source[t->at++]);
      return c == 0xF6 ? kLexListSepChar : c;
    }
  };
  ScriptLexSource src;
  // The current source is read first and only its reader and data are replaced, so its other
  // fields keep their values.
  ktlLexGetSource(&src);
  src.reader = Sep::read;
  src.readerData = reinterpret_cast<intptr_t>(this);
  ktlLexSetSource(&src);
  // Started after the new reader is installed, so that the lexer reads this text.
  ktlLexStart();
  EXPECT_EQ(ktlGuarded([&] { ktlParseLabelList(&m->scope.body); }), 0);
  // The session points to a local variable, so it must be cleared before the test returns.
  st->importChain = nullptr;
  st->compilerSession = nullptr;
  st->compiling = 0;
  EXPECT_TRUE(errors.empty());
  auto* list = static_cast<ScriptLabelListStmt*>(ringFirst(&m->scope.body));
  ASSERT_EQ(list->head.kind, kStmtLabelList);
  List items;
  for (auto* i = static_cast<ScriptLabelItem*>(ringFirst(&list->items)); i;
       i = static_cast<ScriptLabelItem*>(ringNext(&list->items, i)))
    items.push_back(std::string(i->label->name) + "=" + ktlTreeText(i->expr));
  // An item without a label and one with "<>" both have a label record with an empty name, so the
  // label pointer can be read for each item here.
  EXPECT_EQ(items, (List{"TOTAL=(+ A 1)", "=B", "=C"}));
}

TEST_F(Parse, TreesKnowTheOwnersOfTheirNames) {
  ASSERT_EQ(compile("g = 0;\nMACRO P(a, b) g = a + b END"), 1);
  auto* p = reinterpret_cast<ScriptScopeSymbol*>(symbol("P"));
  ASSERT_NE(p, nullptr);
  // The statement hangs in the scope of P, not in the module's body, so it is reached through the
  // procedure's symbol.
  auto* s = static_cast<ScriptStmt*>(ringFirst(&p->scope.body));
  ScriptNode* t = reinterpret_cast<ScriptExprStmt*>(s)->tree;
  // In g = a + b the name g belongs to the module and a and b belong to P. The whole tree
  // therefore uses both owners, its left side just the module and its right side just P.
  EXPECT_TRUE(ktlTreeUsesOwner(t, &p->head));
  EXPECT_TRUE(ktlTreeUsesOwner(t, &module->head));
  EXPECT_FALSE(ktlTreeUsesOwner(t->left, &p->head));
  EXPECT_TRUE(ktlTreeUsesOwner(t->right, &p->head));
  EXPECT_FALSE(ktlTreeUsesOwner(t->right, &module->head));
}

// Nesting beyond the limit abandons the compilation with error 14 and
// frees what was built, at every kind of nesting.
TEST_F(Parse, NestingUpToTheLimit) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Each generator is meant to reach exactly n levels. Where the operand counts as a level, one
  // operator less is written: for n = 3 the sum is 1 + 1 + 1, a tree of depth 3. Parentheses add
  // no nodes, so there the parser's own recursion is what counts. The macros are numbered to keep
  // their names distinct.
  const std::vector<std::pair<std::string, std::function<std::string(int)>>> kinds = {
      {"parentheses", [&](int n) { return "x = " + repeat("(", n) + "1" + repeat(")", n); }},
      {"arguments", [&](int n) { return "x = " + repeat("f(", n) + "1" + repeat(")", n); }},
      {"NOT", [&](int n) { return repeat("NOT ", n - 1) + "1"; }},
      {"sum", [&](int n) { return "1" + repeat(" + 1", n - 1); }},
      {"assignment", [&](int n) { return repeat("x = ", n - 1) + "1"; }},
      {"IF", [&](int n) { return repeat("IF (1) ", n) + repeat(" END", n); }},
      {"MACRO",
       [&](int n) {
         std::string s;
         for (int i = 0; i < n; ++i) s += "MACRO P" + std::to_string(i) + "() ";
         return s + repeat(" END", n);
       }},
  };
  for (const auto& [name, make] : kinds) {
    EXPECT_EQ(compile(make(kKtlMaxNesting), false), 1) << name;
    EXPECT_TRUE(errors.empty()) << name << ": error " << errors[0].code;
    EXPECT_EQ(compile(make(kKtlMaxNesting + 1), false), 0) << name;
    EXPECT_EQ(codes(), (std::vector<int32_t>{14})) << name;
    // Unlike after an ordinary error, no module is left to look at.
    EXPECT_EQ(module, nullptr) << name;
    // The counter has to be back at 0 even after the abandoned compilation, or the next one would
    // start with fewer levels to use.
    EXPECT_EQ(ktlScope()->nesting, 0) << name;
  }
}

TEST_F(Parse, TheTwentySecondErrorEndsTheCompilation) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "x = ;\n";
  EXPECT_EQ(compile(text), 0);
  ASSERT_EQ(errors.size(), 22u);
  // Each bad statement adds one error 14. The first 21 are reported as such, the 22nd entry is
  // error 18, and the remaining statements add nothing.
  EXPECT_EQ(errors[20].code, 14);
  EXPECT_EQ(errors[21].code, 18);
}

// Records come from the arena while the state's arena flag is set: every
// record aligned for its pointers, nothing freed one by one, everything
// with the arena.
TEST_F(Parse, ArenaRecordsAreAligned) {
  st->arenaFlag = 1;
  // Smaller than two of the sizes requested below, so records larger than a block are covered too.
  st->arenaBlockSize = 100;
  std::vector<void*> blocks;
  for (size_t n : {1, 3, 17, 24, 200, 5000, 7}) blocks.push_back(ktlArenaAlloc(st, n));
  for (void* b : blocks) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(std::max_align_t), 0u);
  }
  // The 3-byte record takes 16 bytes after rounding and lies directly below the 1-byte record,
  // which was cut first.
  EXPECT_EQ(static_cast<char*>(blocks[0]) - static_cast<char*>(blocks[1]), 16)
      << "records are cut from the end of a block's free room";
  // The memory is handed out zeroed, checked over the full length of the 5000-byte record. ASSERT
  // stops at the first wrong byte instead of reporting each one.
  for (unsigned char *p = static_cast<unsigned char*>(blocks[5]), *e = p + 5000; p < e; ++p)
    ASSERT_EQ(*p, 0);
  ASSERT_EQ(compile("MACRO P(a, b) IF (a) RETURN f(a, b)[1].c END END;\nx = P(1, 2)"), 1);
  EXPECT_EQ(statements().back(), "2 0 (<- X P(1,2))");
  // The module goes first, while the flag is still set and the arena still exists, because its
  // records lie there. The fixture's pointer is then cleared so that it does not refer to a
  // dropped module.
  ktlDropModule(module, true);
  module = nullptr;
  st->arenaFlag = 0;
  ktlArenaDrop(st);
  EXPECT_EQ(st->arena, nullptr);
}

// Bytes of any kind compile to errors or a module, never a crash or hang.
TEST_F(Parse, AnyBytesCompile) {
  // A fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::mt19937 random(81);
  const std::string pieces[] = {
      "(",       ")",     "[",       "]",      ",",     ";",      ":",      ".",     "@",
      "=",       "+",     "-",       "*",      "/",     "<",      ">=",     "!=",    "NOT",
      "AND",     "OR",    "IF",      "ELIF",   "ELSE",  "END",    "WHILE",  "FOR",   "VAR",
      "CONST",   "MACRO", "CLASS",   "RETURN", "BREAK", "FILE",   "RECORD", "ARRAY", "WITH",
      "ONERROR", "LOCAL", "PRIVATE", "KEY",    "TXT",   "IMPORT", "x",      "y",     "1",
      "2.5",     "\"s\"", "$3",      "{a b}",  "\n",    " "};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = 1 + int(random() % 60);
    // About one time in eight a raw byte, possibly zero, is added instead of a piece. It has no
    // blank after it and can therefore run into the next token.
    for (int i = 0; i < n; ++i)
      text += random() % 8 ? pieces[random() % std::size(pieces)] + " "
                           : std::string(1, char(random() % 256));
    // The result is ignored, as either outcome is fine. What must hold is that the nesting counter
    // returns to 0, since the rounds share one state.
    compile(text, false);
    EXPECT_EQ(ktlScope()->nesting, 0) << text;
  }
}

}  // namespace
