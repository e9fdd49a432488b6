// The compiled form of script code and the parser that builds it.
//
// Code is not translated further: statement records (ScriptStmt and the
// payload of its kind), expression trees (ScriptNode), the selectors after
// a name (ScriptSelector) and argument items (ScriptArg) are what the
// evaluator walks and what the compiled-module files store.  Records are
// zeroed blocks of the compile allocator (the state's arena while its arena
// flag is set, else single heap blocks); a statement owns its payload, a
// tree its nodes, selectors and argument trees.
//
// Parsing is recursive descent with one token of look-ahead over the
// lexer of the current state.  Errors are recorded (ktlRaiseError) and
// parsing goes on: a missing token is reported and assumed, an unexpected
// one skipped to the next synchronisation token, a construct without its
// expression keeps a null tree.  Only running out of memory, a user break,
// a failed import and nesting deeper than kKtlMaxNesting levels (error 14,
// trap 4) abandon the compilation through the innermost trap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ktl/ktlsymbol.h"
#include "lists/ringlist.h"

struct ScriptThreadState;
struct ScriptNode;

// Statement kinds.  Kind 9 is the debugger's copy of a FOR head; the
// parser never makes it.
enum : int32_t {
  kStmtExpr = 0,
  kStmtWhile = 1,
  kStmtIf = 2,
  kStmtReturn = 3,
  kStmtTemplate = 4,
  kStmtLabelList = 5,
  kStmtEnd = 6,
  kStmtBlock = 7,
  kStmtFor = 8,
  kStmtForCopy = 9,
  kStmtBreak = 10,
  kStmtContinue = 11,
};
inline constexpr int32_t kStmtKindCount = 12;

// The head of every statement.  IF and WHILE records are in no statement
// index and carry no offsets (their blocks do); the others are entered in
// the module's index as they are made.  Offsets: start where the text of
// the statement begins (the end of the one before), the first token's
// offset minus one, the end of its last token.
struct ScriptStmt {
  RingLink link;  // in the list that owns the statement
  int32_t kind;
  int32_t line;
  ScriptSymbol* scope;  // the procedure, class or module being compiled
  RingLink moduleLink;  // in the module's statement index
  int32_t startOffset;
  int32_t tokenOffset;
  int32_t endOffset;
  uint8_t runByte;  // for the run time, 0 when parsed
  int32_t runWord;  // for the run time, 0 when parsed
};

// Kinds 0 (expression) and 3 (RETURN; a null tree without expression).
struct ScriptExprStmt {
  ScriptStmt head;
  ScriptNode* tree;
};

// Kind 7: a branch of IF, the body of WHILE; a null condition for ELSE.
struct ScriptBlockStmt {
  ScriptStmt head;
  ScriptNode* condition;
  RingList body;
};

struct ScriptWhileStmt {
  ScriptStmt head;
  ScriptBlockStmt* block;
};

// The IF branch, the ELIF branches and an ELSE branch, in source order.
struct ScriptIfStmt {
  ScriptStmt head;
  RingList blocks;
};

// Kind 4: text lines in order (ScriptTextLine) and the arguments, inserted
// at the front so the list holds them last written first.
struct ScriptTemplateStmt {
  ScriptStmt head;
  RingList lines;
  RingList args;
  char* produced;        // the run time's produced text
  uint8_t producesText;  // 1: the template makes a text instead of printing
};

// Kind 5: ScriptLabelItem in order.
struct ScriptLabelListStmt {
  ScriptStmt head;
  RingList items;
};

struct ScriptEndStmt {
  ScriptStmt head;
  uint8_t zero;
};

// Kind 8: the three header expressions, the loop variable (a leaf), the body.
struct ScriptForStmt {
  ScriptStmt head;
  ScriptNode* first;
  ScriptNode* second;
  ScriptNode* third;
  ScriptNode* variable;
  RingList body;
};

// A template's text line: the link, then the text with its terminator.
struct ScriptTextLine {
  RingLink link;
};
inline char* ktlLineText(ScriptTextLine* line) { return reinterpret_cast<char*>(line + 1); }

// Node kinds and the operators of trees (the lexer's token codes).
enum : int32_t { kNodeBinary = 0, kNodeUnary = 1, kNodeLeaf = 2 };
enum : int32_t {
  kOpNodeAdd = 15,
  kOpNodeSub = 16,  // also the unary negation
  kOpNodeAssign = 17,
  kOpNodeProcRef = 18,
  kOpNodeMul = 19,
  kOpNodeDiv = 20,
  kOpNodeEq = 23,
  kOpNodeNe = 24,
  kOpNodeLt = 27,
  kOpNodeGt = 28,
  kOpNodeLe = 29,
  kOpNodeGe = 30,
  kOpNodeAnd = 31,
  kOpNodeOr = 32,
  kOpNodeNot = 34,
  kOpNodeConstInit = 42,  // the target leaf of a constant's initialisation
};

// An expression node.  Depth: 1 for a leaf, 1 + the operand's for a unary
// node, 1 + the deeper operand's for a binary node, 1 when an operand is
// missing.  A unary node leaves the second field unused.
struct ScriptNode {
  int32_t op;  // 0 in a leaf (42 in a constant's initial target)
  int32_t kind;
  int32_t depth;
  union {
    ScriptNode* left;      // binary
    ScriptNode* operand;   // unary
    ScriptSymbol* symbol;  // leaf
  };
  union {
    ScriptNode* right;   // binary
    RingList selectors;  // leaf: ScriptSelector in source order
  };
};

// A selector after a name: a member or one argument.  The run time caches
// the member index, second index and the object's identity word in it, and
// the method slot a member name has in the script class layout numbered
// methodLayout (0 while none is known).
enum : int32_t { kSelMember = 0, kSelArgument = 1 };
struct ScriptSelector {
  RingLink link;
  int32_t kind;
  int32_t member;  // -1 not yet resolved; 0 a nameless member
  int16_t second;  // -1
  uint32_t identity;
  uint64_t methodLayout;
  int32_t methodSlot;
};

// Width and precision written as "*": taken from the next argument.
inline constexpr int32_t kArgFromNext = -78;
// Format flags of an argument: "@" (by reference), and the letters taken
// from the next argument (a third "*").
inline constexpr uint32_t kArgByReference = 0x2004;
inline constexpr uint32_t kArgFlagsFromNext = 0x80000000u;

struct ScriptArg {
  RingLink link;
  ScriptNode* expr;   // null for an empty argument
  int32_t width;      // 0 when not given
  int32_t precision;  // -1 when not given
  uint32_t flags;
  void* runtime;
};

// An argument selector: numbers 0, 1, ... in parentheses, 1000, 1001, ...
// in square brackets.  The items of one pair of parentheses (and of one
// pair of brackets) are also linked in a ring of their own, each new one
// in front, so that argument 0 is its last element: ktlArgRing gives that
// ring as a list.
struct ScriptArgSelector {
  ScriptSelector head;
  ScriptArg arg;
  int16_t number;
};
inline constexpr int16_t kFirstIndexArg = 1000;

// A member selector's name as written (empty for "." without a name).
inline char* ktlSelectorName(ScriptSelector* sel) {
  return reinterpret_cast<char*>(sel) + sizeof(ScriptSelector);
}
inline ScriptArgSelector* ktlArgSelector(ScriptSelector* sel) {
  return sel && sel->kind == kSelArgument ? reinterpret_cast<ScriptArgSelector*>(sel) : nullptr;
}
// The ring of argument items whose argument 0 is sel0's: walked from its
// first element it gives the arguments last to first.
void ktlArgRing(ScriptArgSelector* sel0, RingList* out);

// An item of a labelled expression list; the label is a global variable of
// the module (one with an empty name when no label is written).
struct ScriptLabelItem {
  RingLink link;
  ScriptNode* expr;
  ScriptSymbol* label;
};

// Nesting deeper than this (parentheses, arguments, unary operators, tree
// depth, blocks and declarations) abandons the compilation with error 14.
inline constexpr int32_t kKtlMaxNesting = 1000;

// Compile allocator: zeroed records of the arena while the state's arena
// flag is set, else heap blocks; a failure sends message 15 and throws to
// the innermost trap with code 1.  Freeing an arena record does nothing.
void* ktlParseAlloc(size_t n);
void ktlParseFree(void* block);

// The tokens a statement starts with (zero-terminated).
const int32_t* ktlStatementStarts();

// One nesting level for as long as it lives; past kKtlMaxNesting it raises
// error 14 and abandons the compilation (trap 4).
struct ScriptScope;
class KtlNestLevel {
 public:
  KtlNestLevel();
  ~KtlNestLevel();
  KtlNestLevel(const KtlNestLevel&) = delete;
  KtlNestLevel& operator=(const KtlNestLevel&) = delete;

 private:
  ScriptScope* scope_;
};
// The statement start (where errors of a whole statement are reported) is
// the current token; the end of the token before is where the next
// statement's text starts.
void ktlMarkStatementStart();
void ktlMarkStatementEnd();
// One line of a statement: "LINE KIND" and, for expressions, RETURN and
// blocks, " " and the tree.
std::string ktlStmtLine(const ScriptStmt* stmt);

// Parsing, at the lexer's current token, under a trap of the state.
void ktlParseStatement(RingList* list);
void ktlParseStatements(RingList* list);
void ktlParseExpr(ScriptNode** tree);
void ktlParseRelation(ScriptNode** tree);
void ktlParseArgList(RingList* list);
void ktlParseArg(ScriptArg* item);
// Labelled expression list (kind 5) up to the end of the text.
void ktlParseLabelList(RingList* list);
// At the "=" of a declaration with an initial value: an expression
// statement assigning the relation after "=" to a leaf of symbol, placed
// at the declared name (its line and token offset).
ScriptExprStmt* ktlParseInitStmt(RingList* list, ScriptSymbol* symbol, int32_t nameLine,
                                 int32_t nameTokenOffset);

// Records for the parser and the compiled-module reader.  ktlNewStmt
// appends the record to list (when given) and, for kinds other than 1 and
// 2, to the module's statement index; with fromLexer its line, scope and
// offsets come from the lexer, otherwise the caller sets them.
ScriptStmt* ktlNewStmt(RingList* list, int32_t kind, bool fromLexer = true);
ScriptNode* ktlNewNode(ScriptNode** tree, int32_t kind);
ScriptSelector* ktlNewMemberSel(ScriptNode* leaf, const char* name);
// An argument selector joins ring (when given), a list of flags
// RING_NOT_OWNER | RING_PREPEND over the items of its pair of parentheses.
ScriptArgSelector* ktlNewArgSel(ScriptNode* leaf, int16_t number, RingList* ring);
ScriptArg* ktlNewArg(RingList* list);
// An argument list of a template (arguments inserted at the front).
void ktlInitArgList(RingList* list);
// The statement list of a scope part or block: owning, linked by the head.
void ktlInitStmtList(RingList* list);

// Release a statement with all it owns (it must already be out of the
// module's statement index), a tree with its selectors and arguments, and
// every statement of a list.
void ktlFreeStmt(ScriptStmt* stmt);
void ktlFreeTree(ScriptNode* tree);
void ktlFreeStmtList(RingList* list);

// Whether some leaf of the tree names a symbol owned by scope.
bool ktlTreeUsesOwner(const ScriptNode* tree, const ScriptSymbol* scope);

// The format letters after ":" added to flags: a text beginning with ":"
// is a list of ":"-separated items, any other non-empty text one item; each
// item counts by its first letter (lower case only; "iv" and "is" are
// letters of their own).  Another letter raises error 19 and adds nothing.
int32_t ktlFmtFlags(int32_t flags, const char* text);

// A one-line text form of a tree: a leaf is its symbol's upper-cased name
// (a literal its text form, a string in double quotes) with its selectors
// (".name", "(A,B)", "[I,J]", "@" before an argument by reference); a node
// is "(OP X)" or "(OP L R)" with the operator's text ("<-", "&&", "||",
// "NOT", "@").  CP866 like the names.
std::string ktlTreeText(const ScriptNode* tree);
