// Statements and expressions: the records, their allocation and release,
// and the recursive-descent parser over the lexer.
#include "ktl/ktlparse.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktllex.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

// Builds statement records and expression trees from the lexer's tokens, and also frees them and
// prints them as text. The lexer holds one current token: a parsing function decides by it, steps
// on with next() and leaves the first token it has no use for to its caller. Statement lists call
// the functions for single statements, which call back for nested bodies; expressions run from
// assignment down through relation, sum and term to factor. Statement records are linked into
// their list before their parts are read, while unfinished trees sit in Tree holders, so an
// exception loses neither. Nesting and tree depth are bounded by kKtlMaxNesting.
constexpr int32_t kErrUnexpected = 7, kErrMissing = 8, kErrUndefined = 13, kErrBadExpr = 14;
constexpr int32_t kErrRedefined = 16, kErrFormat = 19, kErrBadField = 26, kErrElse = 29;
constexpr int32_t kErrBadTarget = 32, kErrNotProc = 33, kErrUnaryPlus = 78, kErrElif = 81;

// Token sets of the statement lists.
const int32_t kStmtStarts[] = {kTokIdent,    kTokIf,  kTokWhile, kTokReturn,   kTokSemicolon,
                               kTokLBracket, kTokFor, kTokBreak, kTokContinue, 0};
const int32_t kListEnds[] = {kTokKwEnd, kTokElif, kTokElse, kTokVar, 0};
// "@" is not in this set. ktlParseArg takes it as the by-reference mark before it tests for an
// expression, and parseFactor accepts it inside one, but a token test with canStartExpr alone says
// no to it.
const int32_t kExprStarts[] = {kTokIdent, kTokNumber, kTokString, kTokLParen,
                               kTokMinus, kTokPlus,   kTokNot,    0};
const int32_t kCloseParen[] = {kTokRParen, 0};
const int32_t kLabelOpen[] = {kTokLt, 0};
const int32_t kEndOfText[] = {kTokEnd, 0};

ScriptLexer* lex() { return ktlLexer(); }
// Without a lexer this reads as the end of the text, so the parsing loops stop instead of using a
// null pointer.
int32_t tok() {
  const ScriptLexer* lx = lex();
  return lx ? lx->token : kTokEnd;
}
void next() { ktlLexNext(); }
bool canStartExpr(int32_t t) { return ktlTokenInSet(kExprStarts, t); }

// Trees held while they are built: a trap unwinding the parser frees them.
struct TreeFree {
  void operator()(ScriptNode* n) const { ktlFreeTree(n); }
};
using Tree = std::unique_ptr<ScriptNode, TreeFree>;

// The throw after ktlThrow keeps the [[noreturn]] promise even if that call comes back.
[[noreturn]] void abandon() {
  ktlThrow(kTrapRuntimeError);
  throw XScriptTrap{kTrapRuntimeError};
}

// Reports the error first and then leaves by exception. Unlike the other syntax errors here, too
// much nesting is not read past, because going on would deepen the recursion further.
[[noreturn]] void tooDeep() {
  ktlRaiseError(kErrBadExpr);
  abandon();
}

using Nest = KtlNestLevel;

// The kinds have records of different sizes, and the rest of the code casts between ScriptStmt and
// the larger record. A kind with fields of its own needs a case here, one in ktlNewStmt if it
// holds a ring, and one in ktlFreeStmt if it owns anything; break and continue get by with the
// plain record.
size_t stmtSize(int32_t kind) {
  switch (kind) {
    case kStmtExpr:
    case kStmtReturn:
      return sizeof(ScriptExprStmt);
    case kStmtWhile:
      return sizeof(ScriptWhileStmt);
    case kStmtIf:
      return sizeof(ScriptIfStmt);
    case kStmtTemplate:
      return sizeof(ScriptTemplateStmt);
    case kStmtLabelList:
      return sizeof(ScriptLabelListStmt);
    case kStmtEnd:
      return sizeof(ScriptEndStmt);
    case kStmtBlock:
      return sizeof(ScriptBlockStmt);
    case kStmtFor:
      return sizeof(ScriptForStmt);
    default:
      return sizeof(ScriptStmt);
  }
}

int freeStmtElement(void* s) {
  ktlFreeStmt(static_cast<ScriptStmt*>(s));
  return 0;
}

int freeArgElement(void* a) {
  auto* arg = static_cast<ScriptArg*>(a);
  ktlFreeTree(arg->expr);
  ktlParseFree(arg);
  return 0;
}

int freePlain(void* block) {
  ktlParseFree(block);
  return 0;
}

// Calls visit for every node of the tree, argument trees included, without
// recursion (trees of long operator chains are deep).
template <class Visit>
void eachNode(ScriptNode* tree, Visit visit) {
  if (!tree) return;
  // The children of a node are pushed before visit sees it, and the right operand is popped before
  // the left, so visitors must not count on source order. A visitor that returns true ends the
  // walk.
  std::vector<ScriptNode*> todo{tree};
  while (!todo.empty()) {
    ScriptNode* n = todo.back();
    todo.pop_back();
    if (n->kind == kNodeBinary) {
      if (n->left) todo.push_back(n->left);
      if (n->right) todo.push_back(n->right);
    } else if (n->kind == kNodeUnary) {
      if (n->operand) todo.push_back(n->operand);
    } else {
      for (auto* sel = static_cast<ScriptSelector*>(ringFirst(&n->selectors)); sel;
           sel = static_cast<ScriptSelector*>(ringNext(&n->selectors, sel)))
        if (ScriptArgSelector* a = ktlArgSelector(sel))
          if (a->arg.expr) todo.push_back(a->arg.expr);
    }
    if (visit(n)) return;
  }
}

// The constant symbol of a literal: unnamed and predefined.
bool isLiteral(const ScriptSymbol* s) {
  return s && s->name[0] == '\0' && s->kind == kSymGlobalVar && (s->flags & kSymPredefined);
}

Tree newNode(int32_t kind) {
  ScriptNode* n = nullptr;
  ktlNewNode(&n, kind);
  return Tree(n);
}

Tree leafOf(ScriptSymbol* symbol) {
  Tree t = newNode(kNodeLeaf);
  t->symbol = symbol;
  return t;
}

// The operand moves into the new node before the depth test, so when tooDeep throws, t frees the
// node and the operand together. A null operand, left by an error in parseFactor, is allowed and
// counts as depth 1.
Tree unary(int32_t op, Tree operand) {
  Tree t = newNode(kNodeUnary);
  t->op = op;
  t->depth = operand ? operand->depth + 1 : 1;
  t->operand = operand.release();
  if (t->depth > kKtlMaxNesting) tooDeep();
  return t;
}

// A left-associative chain gets one level deeper with each operator: in a + b + c the leaves have
// depth 1, a + b has 2 and the whole has 3. A long flat chain can therefore reach kKtlMaxNesting
// without a single parenthesis. The same operator codes serve as token and as node op.
Tree binary(int32_t op, Tree left, Tree right) {
  Tree t = newNode(kNodeBinary);
  t->op = op;
  t->depth = left && right ? std::max(left->depth, right->depth) + 1 : 1;
  t->left = left.release();
  t->right = right.release();
  if (t->depth > kKtlMaxNesting) tooDeep();
  return t;
}

Tree parseAssignment();
Tree parseFactor();

// "(" arguments ")" or "[" indexes "]" after a name: one argument selector
// each, numbered from first, linked in a ring of their own.
void parseArgGroup(ScriptNode* leaf, int32_t first, int32_t close) {
  // The argument records lie inside the selectors, which belong to the leaf, so this ring must not
  // own them. Its head vanishes on return, but the links stay in the arguments, and ktlArgRing
  // makes a new head from argument 0.
  RingList ring;
  ringInit(&ring, RING_NOT_OWNER | RING_PREPEND, 0);
  for (int32_t number = first;; ++number) {
    // The number is stored in 16 bits, so the list is given up before the cast could wrap.
    if (number > INT16_MAX) tooDeep();
    ScriptArgSelector* sel = ktlNewArgSel(leaf, int16_t(number), &ring);
    ktlParseArg(&sel->arg);
    if (tok() != kTokComma) break;
    next();
    // A comma right before the closing token is an error and adds no argument: f(a,) keeps
    // argument 0 only. A gap elsewhere keeps its number, so f(,b) has an empty argument 0 and b as
    // argument 1.
    if (tok() == close) {
      ktlLexRaiseHere(kErrUnexpected);
      break;
    }
  }
  ktlLexExpect(close);
}

// The lookup and the member selector for a binding both work on the lexer's current name, so they
// must come before next(). The leaf then collects members, argument groups and index groups in
// written order for as long as such tokens follow.
Tree parseIdentifier() {
  ScriptScope* sc = ktlScope();
  ScriptSymbol* owner = nullptr;
  ScriptSymbol* symbol = ktlLookup(&owner, false, false, true);
  const bool viaBinding = sc && sc->withHit && symbol == sc->withHit->symbol;
  if (!symbol) {
    // Under explicit declaration the unknown name is reported, but an implicit variable is made in
    // either case, so the leaf gets a symbol and parsing can go on.
    if (sc && sc->explicitDecl) ktlLexRaiseHere(kErrUndefined);
    symbol = ktlImplicitVar();
  }
  Tree leaf = leafOf(symbol);
  // A member found through an object binding is that object's member.
  if (viaBinding) ktlNewMemberSel(leaf.get(), lex()->text);
  next();
  for (;;) {
    const int32_t t = tok();
    if (t == kTokDot) {
      next();
      ScriptLexer* lx = lex();
      if (tok() == kTokIdent) {
        ktlNewMemberSel(leaf.get(), lx->text);
        next();
      } else {
        // A dot with no name after it still leaves a selector, with an empty name, and the token
        // that follows is not consumed.
        ktlNewMemberSel(leaf.get(), "");
      }
    } else if (t == kTokLParen) {
      next();
      // Empty parentheses add no selector, so f and f() give the same tree.
      if (tok() == kTokRParen) {
        next();
        continue;
      }
      parseArgGroup(leaf.get(), 0, kTokRParen);
    } else if (t == kTokLBracket) {
      // The lexer stands on the "[" itself.
      ktlLexNextChar();
      next();
      if (tok() == kTokRBracket) {
        ktlRaiseError(kErrBadField);
        next();
        continue;
      }
      parseArgGroup(leaf.get(), kFirstIndexArg, kTokRBracket);
    } else {
      break;
    }
  }
  return leaf;
}

// Returns null after reporting a token that cannot start a factor, and does not consume it. The
// callers pass that null on into unary and binary, so trees may have null children wherever an
// error was raised.
Tree parseFactor() {
  switch (tok()) {
    case kTokIdent:
      return parseIdentifier();
    case kTokNumber:
    case kTokString: {
      Tree leaf = leafOf(ktlConstSymbol());
      next();
      return leaf;
    }
    case kTokLParen: {
      // Parentheses make no node, so the depth test in unary and binary cannot see a run of
      // "((((". The nesting level bounds the recursion itself; "@" and NOT take one for the same
      // reason.
      Nest nest;
      next();
      Tree inner = parseAssignment();
      ktlLexExpect(kTokRParen);
      return inner;
    }
    case kTokAt: {
      Nest nest;
      next();
      Tree f = parseFactor();
      if (!f) return f;
      if (f->kind != kNodeLeaf) {
        ktlRaiseError(kErrNotProc);
        return f;
      }
      // Only a procedure symbol gets the reference node. "@" before any other plain name or
      // selector chain has no effect on the tree.
      if (f->symbol && f->symbol->kind == kSymProcedure) return unary(kOpNodeProcRef, std::move(f));
      return f;
    }
    case kTokNot: {
      Nest nest;
      next();
      // NOT takes just the next factor, so NOT a AND b is (NOT a) AND b, and comparing under NOT
      // needs parentheses.
      return unary(kOpNodeNot, parseFactor());
    }
    default:
      ktlRaiseError(kErrBadExpr);
      return nullptr;
  }
}

// AND ranks with "*" and "/", as OR does with "+" and "-" in parseSum, all left-associative. A
// comparison next to AND or OR therefore needs its own parentheses: a < b AND c reads as a < (b
// AND c).
Tree parseTerm() {
  Tree t = parseFactor();
  for (int32_t op = tok(); op == kTokStar || op == kTokSlash || op == kTokAnd; op = tok()) {
    next();
    Tree right = parseFactor();
    t = binary(op, std::move(t), std::move(right));
  }
  return t;
}

Tree parseSum() {
  Tree t;
  // A sign is accepted only at the start of a sum and covers the whole first term: -a * b is -(a *
  // b), while -a + b is (-a) + b. In a * -b the minus reaches parseFactor and is an error. A
  // leading plus leaves no node.
  if (tok() == kTokMinus) {
    next();
    t = unary(kOpNodeSub, parseTerm());
  } else {
    if (tok() == kTokPlus) {
      next();
      if (tok() == kTokString) ktlRaiseError(kErrUnaryPlus);
    }
    t = parseTerm();
  }
  for (int32_t op = tok(); op == kTokPlus || op == kTokMinus || op == kTokOr; op = tok()) {
    next();
    Tree right = parseTerm();
    t = binary(op, std::move(t), std::move(right));
  }
  return t;
}

bool isRelational(int32_t t) {
  return t == kTokEq || t == kTokNe || t == kTokLt || t == kTokGt || t == kTokLe || t == kTokGe;
}

// Takes at most one comparison: in a < b < c the second "<" is left for the caller. Assignment is
// not handled at this level, which ktlParseInitStmt relies on.
Tree parseRelationTree() {
  Tree t = parseSum();
  if (isRelational(tok())) {
    const int32_t op = tok();
    next();
    Tree right = parseSum();
    t = binary(op, std::move(t), std::move(right));
  }
  return t;
}

// relation { "=" relation }, right-associative, built without recursion.
Tree parseAssignment() {
  Tree first = parseRelationTree();
  if (tok() != kTokAssign) return first;
  std::vector<Tree> chain;
  chain.push_back(std::move(first));
  while (tok() == kTokAssign) {
    // What stands before "=" must be a leaf that is no literal, so a + 1 = 2 is reported. A null
    // target already had its error and is not reported twice.
    const ScriptNode* target = chain.back().get();
    if (target && (target->kind != kNodeLeaf || isLiteral(target->symbol)))
      ktlLexRaiseHere(kErrBadTarget);
    next();
    chain.push_back(parseRelationTree());
  }
  // Folds from the right: for a = b = c the chain holds a, b, c; t starts as c, becomes b = c and
  // then a = (b = c).
  Tree t = std::move(chain.back());
  chain.pop_back();
  while (!chain.empty()) {
    Tree left = std::move(chain.back());
    chain.pop_back();
    t = binary(kOpNodeAssign, std::move(left), std::move(t));
  }
  return t;
}

// The lexer is one token ahead once a statement has been read, so the statement's end is the end
// of the token before the current one. tokenEnd is for headers, where the closing parenthesis is
// still current.
int32_t prevEnd() {
  const ScriptLexer* lx = lex();
  return lx ? lx->pos.prevTokenEndOffset : 0;
}

int32_t tokenEnd() {
  const ScriptLexer* lx = lex();
  return lx ? lx->pos.tokenEndOffset : 0;
}

// "(" condition ")" of an IF, ELIF or WHILE block made at its keyword.
void parseCondition(ScriptBlockStmt* block) {
  next();
  ktlLexExpect(kTokLParen);
  ktlParseExpr(&block->condition);
  // Taken before the ")" is consumed, so the header's range includes it. The mark after it makes
  // the first statement of the body start behind the header.
  block->head.endOffset = tokenEnd();
  ktlLexExpect(kTokRParen);
  ktlMarkStatementEnd();
}

void parseBlockBody(ScriptBlockStmt* block) {
  // Bodies are where statement parsing calls itself (list, statement, block, list), so the nesting
  // level is counted here.
  Nest nest;
  ktlParseStatements(&block->body);
}

void parseIf(RingList* list) {
  auto* stmt = reinterpret_cast<ScriptIfStmt*>(ktlNewStmt(list, kStmtIf));
  bool seenElse = false;
  for (int32_t t = tok(); t == kTokIf || t == kTokElif || t == kTokElse; t = tok()) {
    // IF may open only the first block; a second one belongs to another statement.
    if (t == kTokIf && ringFirst(&stmt->blocks)) break;
    // A misplaced ELIF or ELSE is reported but still gets a block, so its body is read and the END
    // that follows matches this IF.
    if (t == kTokElif && seenElse) ktlLexRaiseHere(kErrElif);
    if (t == kTokElse && seenElse) ktlLexRaiseHere(kErrElse);
    auto* block = reinterpret_cast<ScriptBlockStmt*>(ktlNewStmt(&stmt->blocks, kStmtBlock));
    if (t == kTokElse) {
      seenElse = true;
      // ELSE has no condition text, so the offsets taken from the lexer by ktlNewStmt are cleared.
      block->head.tokenOffset = block->head.endOffset = 0;
      next();
      ktlMarkStatementEnd();
    } else {
      parseCondition(block);
    }
    parseBlockBody(block);
  }
  ktlLexExpect(kTokKwEnd);
}

void parseWhile(RingList* list) {
  auto* stmt = reinterpret_cast<ScriptWhileStmt*>(ktlNewStmt(list, kStmtWhile));
  // Made without a list, as the loop reaches its one block through this pointer. It is stored
  // before the condition is parsed, so ktlFreeStmt finds it if an exception cuts the reading
  // short.
  stmt->block = reinterpret_cast<ScriptBlockStmt*>(ktlNewStmt(nullptr, kStmtBlock));
  parseCondition(stmt->block);
  parseBlockBody(stmt->block);
  ktlLexExpect(kTokKwEnd);
}

// A template's text line: trailing blanks, tabs and line ends dropped.
void addTextLine(ScriptTemplateStmt* stmt, const char* lead, const char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && std::strchr(" \t\r\n", text[n - 1])) --n;
  // A line with nothing but blanks becomes empty and loses its lead as well.
  const size_t leadLen = n ? std::strlen(lead) : 0;
  auto* line =
      static_cast<ScriptTextLine*>(ktlParseAlloc(sizeof(ScriptTextLine) + leadLen + n + 1));
  char* out = ktlLineText(line);
  std::memcpy(out, lead, leadLen);
  std::memcpy(out + leadLen, text, n);
  ringAppend(&stmt->lines, line);
}

void parseTemplate(RingList* list) {
  auto* stmt = reinterpret_cast<ScriptTemplateStmt*>(ktlNewStmt(list, kStmtTemplate));
  ScriptLexer* lx = lex();
  ScriptThreadState* st = ktlThreadState();
  // The "[" column starts every line; the "[" itself reads as a blank.
  const int32_t start = lx->pos.tokenColumn;
  lx->templateDepth = 1;
  lx->pos.current = ' ';
  for (bool first = true;; first = false) {
    const int32_t errors = st->errorCount;
    // With "[" in column 5 the first call passes 5 and 6, later calls 5 and 5. The one-blank lead
    // of the first line makes up for the skipped bracket column, so the lines stay aligned with
    // each other.
    const char* line = ktlLexTemplateLine(start, first ? start + 1 : start);
    if (line) {
      addTextLine(stmt, first ? " " : "", line);
      continue;
    }
    // A line too long was reported and skipped: the template goes on.
    if (st->errorCount == errors || lx->pos.current < 0) break;
  }
  next();
  if (tok() == kTokLParen) {
    next();
    ktlParseArgList(&stmt->args);
    ktlLexExpect(kTokRParen);
  }
  stmt->head.endOffset = prevEnd();
}

// The loop variable of FOR: "VAR" name [":" type], or a plain name.
void parseForVariable(ScriptForStmt* stmt) {
  if (tok() == kTokVar) {
    next();
    if (tok() != kTokIdent) {
      ktlRaiseError(kErrMissing, kTokIdent);
      return;
    }
    ScriptSymbol* owner = nullptr;
    ScriptSymbol* symbol = ktlLookup(&owner, true, true, true);
    if (symbol)
      ktlLexRaiseHere(kErrRedefined);
    else
      symbol = ktlDeclareVar(lex()->text, 0);
    // The leaf goes straight to the statement, which frees it. The name was read from the lexer's
    // text above, so next() may only follow here.
    stmt->variable = leafOf(symbol).release();
    next();
    if (tok() == kTokColon) {
      next();
      ktlParseType(symbol, false);
    }
    return;
  }
  if (tok() == kTokComma) return;
  Tree v = parseAssignment();
  // The wrong tree is still stored below, so it is freed with the statement.
  if (v && v->kind != kNodeLeaf) ktlRaiseError(kErrBadTarget);
  stmt->variable = v.release();
}

void parseFor(RingList* list) {
  auto* stmt = reinterpret_cast<ScriptForStmt*>(ktlNewStmt(list, kStmtFor));
  next();
  if (tok() == kTokLParen) {
    next();
    if (tok() != kTokRParen) {
      parseForVariable(stmt);
      // The parts are optional by position: (i, 1, 10) sets first and second, and (i, , 10) sets
      // only second, because a comma is taken even when no expression follows it.
      ScriptNode** parts[] = {&stmt->first, &stmt->second, &stmt->third};
      for (ScriptNode** part : parts) {
        if (tok() != kTokComma) break;
        next();
        if (canStartExpr(tok())) ktlParseExpr(part);
      }
    }
    stmt->head.endOffset = tokenEnd();
    ktlLexExpect(kTokRParen);
  }
  ktlMarkStatementEnd();
  {
    Nest nest;
    ktlParseStatements(&stmt->body);
  }
  ktlLexExpect(kTokKwEnd);
}

// The format letters of one item: the bits of its first letter, -1 for a
// letter that is none.
int32_t letterBits(const char* item) {
  // Only the first letter counts, except after "i": "iv" is 0x400 | 0x800 = 0xC00 and "is" is
  // 0x400 | 0x4000 = 0x4400. The item may run on to a ":" and further, since ktlFmtFlags passes a
  // pointer into its whole text. No valid result is negative, which leaves -1 free for errors.
  switch (item[0]) {
    case 'a':
      return 0x4;
    case 'c':
      return 0x3;
    case 'd':
      return 0x10;
    case 'e':
      return 0x8000;
    case 'f':
      return 0x200;
    case 'i':
      return item[1] == 'v' ? 0xC00 : item[1] == 's' ? 0x4400 : 0x400;
    case 'l':
      return 0x1;
    case 'm':
      return 0x40;
    case 'o':
      return 0x1000;
    case 'r':
      return 0x2;
    case 's':
      return 0x4000;
    case 't':
      return 0x8;
    case 'v':
    case 'x':
      return 0x800;
    case 'w':
      return 0x80;
    case 'z':
      return 0x100;
    default:
      return -1;
  }
}

void treeText(const ScriptNode* n, std::string& out);

void leafText(const ScriptNode* n, std::string& out) {
  const ScriptSymbol* s = n->symbol;
  if (!s) {
    out += "?";
  } else if (isLiteral(s)) {
    char text[kLexTextSize];
    ScriptValue copy;
    ktlValInit(&copy);
    // The text is made from a copy, so the literal's own value is not touched by the conversion.
    ktlValCopy(&s->value, &copy);
    ktlValToTextBuf(&copy, 0, -1, 0, text, sizeof text);
    ktlValClear(&copy);
    if (s->value.type == kValString)
      out += std::string("\"") + (s->value.s ? s->value.s : "") + "\"";
    else
      out += text;
  } else {
    out += s->name;
  }
  char open = 0;
  auto close = [&] {
    if (open) out += open == '(' ? ')' : ']';
    open = 0;
  };
  auto* selectors = const_cast<RingList*>(&n->selectors);
  for (auto* sel = static_cast<ScriptSelector*>(ringFirst(selectors)); sel;
       sel = static_cast<ScriptSelector*>(ringNext(selectors, sel))) {
    ScriptArgSelector* a = ktlArgSelector(sel);
    if (!a) {
      close();
      out += std::string(".") + ktlSelectorName(sel);
      continue;
    }
    // Groups carry no mark of their own, so a new one is known by its first number: 0 for "(" and
    // kFirstIndexArg for "[". That keeps f(a)(b) apart from f(a,b), and the pending bracket is
    // closed before the next opens.
    if (a->number == 0 || a->number == kFirstIndexArg || !open) {
      close();
      open = a->number >= kFirstIndexArg ? '[' : '(';
      out += open;
    } else {
      out += ',';
    }
    // The whole mask must match. By reference sets the bits 4 and 8192, and the format letter "a"
    // sets 4 alone, so a test for any common bit would print "@" for a formatted argument.
    if ((a->arg.flags & kArgByReference) == kArgByReference) out += '@';
    if (a->arg.expr) treeText(a->arg.expr, out);
  }
  close();
}

const char* nodeOpText(int32_t op) {
  if (op == kOpNodeNot) return "NOT";
  if (op == kOpNodeProcRef) return "@";
  return ktlOperatorText(op);
}

// Writes prefix form with parentheses around each operator node, such as (NOT a), so grouping
// shows without knowing the precedence. A missing child prints as "?", which lets trees from
// failed parses be printed too.
void treeText(const ScriptNode* n, std::string& out) {
  if (!n) {
    out += "?";
    return;
  }
  if (n->kind == kNodeLeaf) {
    leafText(n, out);
    return;
  }
  out += std::string("(") + nodeOpText(n->op) + " ";
  if (n->kind == kNodeUnary) {
    treeText(n->operand, out);
  } else {
    treeText(n->left, out);
    out += " ";
    treeText(n->right, out);
  }
  out += ")";
}

// A label's global variable of the module being compiled, made when
// there is none.
ScriptSymbol* labelSymbol(const char* name) {
  ScriptModule* m = ktlCurModule();
  char upper[kLexTextSize];
  std::strncpy(upper, name, sizeof upper - 1);
  upper[sizeof upper - 1] = '\0';
  ktlStrUpr(upper);
  if (m)
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&m->globals)); s;
         s = static_cast<ScriptSymbol*>(ringNext(&m->globals, s)))
      if (s->kind == kSymGlobalVar && std::strcmp(s->name, upper) == 0) return s;
  return ktlNewGlobal(0, name, false, *name == '\0', false, nullptr);
}

}  // namespace

KtlNestLevel::KtlNestLevel() : scope_(ktlScope()) {
  // When a constructor throws, its destructor does not run, so the count must be taken back here
  // before tooDeep. The scope is remembered so that the destructor lowers the same counter this
  // raised, even if the current scope has changed since.
  if (scope_ && ++scope_->nesting > kKtlMaxNesting) {
    --scope_->nesting;
    scope_ = nullptr;
    tooDeep();
  }
}

KtlNestLevel::~KtlNestLevel() {
  if (scope_) --scope_->nesting;
}

void ktlMarkStatementStart() {
  ScriptThreadState* st = ktlThreadState();
  ScriptLexer* lx = lex();
  auto* pos = st ? static_cast<ScriptCompilePos*>(st->compilerSession) : nullptr;
  if (pos && lx) pos->stmtLine = lx->pos.tokenLine, pos->stmtColumn = lx->pos.tokenColumn;
}

void ktlMarkStatementEnd() {
  // This offset becomes the startOffset of the next statement that ktlNewStmt makes, so it has to
  // be set after each statement and each block header.
  if (ScriptLexer* lx = lex()) lx->pos.statementOffset = lx->pos.prevTokenEndOffset;
}

std::string ktlStmtLine(const ScriptStmt* s) {
  std::string line = std::to_string(s->line) + " " + std::to_string(s->kind);
  const ScriptNode* t = nullptr;
  if (s->kind == kStmtExpr || s->kind == kStmtReturn)
    t = reinterpret_cast<const ScriptExprStmt*>(s)->tree;
  else if (s->kind == kStmtBlock)
    t = reinterpret_cast<const ScriptBlockStmt*>(s)->condition;
  if (t) line += " " + ktlTreeText(t);
  return line;
}

void* ktlParseAlloc(size_t n) { return ktlAllocArenaOrThrow(n); }

void ktlParseFree(void* block) { ktlFreeArena(block); }

void ktlInitStmtList(RingList* list) { ringInit(list, 0, 0); }

// Has the same prepend mode as the rings of call arguments in parseArgGroup and ktlArgRing, so
// both kinds of list are walked alike.
void ktlInitArgList(RingList* list) { ringInit(list, RING_PREPEND, 0); }

ScriptStmt* ktlNewStmt(RingList* list, int32_t kind, bool fromLexer) {
  auto* s = static_cast<ScriptStmt*>(ktlParseAlloc(stmtSize(kind)));
  s->kind = kind;
  // The rings are set up before the record is linked anywhere, because ktlFreeStmt clears them
  // even when nothing was added.
  switch (kind) {
    case kStmtIf:
      ktlInitStmtList(&reinterpret_cast<ScriptIfStmt*>(s)->blocks);
      break;
    case kStmtTemplate:
      ktlInitStmtList(&reinterpret_cast<ScriptTemplateStmt*>(s)->lines);
      ktlInitArgList(&reinterpret_cast<ScriptTemplateStmt*>(s)->args);
      break;
    case kStmtLabelList:
      ktlInitStmtList(&reinterpret_cast<ScriptLabelListStmt*>(s)->items);
      break;
    case kStmtBlock:
      ktlInitStmtList(&reinterpret_cast<ScriptBlockStmt*>(s)->body);
      break;
    case kStmtFor:
      ktlInitStmtList(&reinterpret_cast<ScriptForStmt*>(s)->body);
      break;
    default:
      break;
  }
  s->scope = ktlCurScope();
  const ScriptLexer* lx = lex();
  // WHILE and IF get a line but no offsets and do not enter the module's statement ring; the
  // blocks under them do, and carry the position of the header.
  const bool indexed = kind != kStmtWhile && kind != kStmtIf;
  if (fromLexer && lx) {
    s->line = lx->pos.tokenLine;
    if (indexed) {
      s->startOffset = lx->pos.statementOffset;
      s->tokenOffset = lx->pos.tokenOffset - 1;
      s->endOffset = lx->pos.tokenEndOffset;
    }
  }
  if (list) ringAppend(list, s);
  if (indexed)
    if (ScriptModule* m = ktlCurModule()) ringAppend(&m->statements, s);
  return s;
}

ScriptNode* ktlNewNode(ScriptNode** tree, int32_t kind) {
  auto* n = static_cast<ScriptNode*>(ktlParseAlloc(sizeof(ScriptNode)));
  n->kind = kind;
  n->depth = 1;
  // Only leaves get a selector ring, so code that walks a tree must test the kind before it
  // touches selectors.
  if (kind == kNodeLeaf) ringInit(&n->selectors, 0, 0);
  if (tree) *tree = n;
  return n;
}

ScriptSelector* ktlNewMemberSel(ScriptNode* leaf, const char* name) {
  if (!name) name = "";
  const size_t n = std::strlen(name);
  // The name lies directly behind the record in the same block, so freeing the selector frees it
  // too. The extra byte takes the terminator.
  auto* sel = static_cast<ScriptSelector*>(ktlParseAlloc(sizeof(ScriptSelector) + n + 1));
  sel->kind = kSelMember;
  sel->member = n ? -1 : 0;
  sel->second = -1;
  std::memcpy(ktlSelectorName(sel), name, n + 1);
  if (leaf) ringAppend(&leaf->selectors, sel);
  return sel;
}

ScriptArgSelector* ktlNewArgSel(ScriptNode* leaf, int16_t number, RingList* ring) {
  auto* sel = static_cast<ScriptArgSelector*>(ktlParseAlloc(sizeof(ScriptArgSelector)));
  sel->head.kind = kSelArgument;
  sel->head.member = -1;
  sel->head.second = -1;
  // -1 means that no precision was given, which keeps it apart from a written 0.
  sel->arg.precision = -1;
  sel->number = number;
  if (leaf) ringAppend(&leaf->selectors, sel);
  if (ring) ringAppend(ring, &sel->arg);
  return sel;
}

ScriptArg* ktlNewArg(RingList* list) {
  auto* arg = static_cast<ScriptArg*>(ktlParseAlloc(sizeof(ScriptArg)));
  arg->precision = -1;
  if (list) ringAppend(list, arg);
  return arg;
}

// Makes a ring head over arguments already linked by parseArgGroup. In a prepend ring argument 0,
// the first added, is the last element, so its link is all the head needs. A null selector gives
// an empty ring.
void ktlArgRing(ScriptArgSelector* sel0, RingList* out) {
  ringInit(out, RING_NOT_OWNER | RING_PREPEND, 0);
  if (sel0) out->last = &sel0->arg.link;
}

void ktlFreeTree(ScriptNode* tree) {
  std::vector<ScriptNode*> nodes;
  eachNode(tree, [&](ScriptNode* n) {
    nodes.push_back(n);
    return false;
  });
  // Children were read before anything is freed: selectors first (they
  // only free their own records once their trees are listed), then nodes.
  for (ScriptNode* n : nodes) {
    if (n->kind != kNodeLeaf) continue;
    ringClear(&n->selectors, [](void* s) {
      ktlParseFree(s);
      return 0;
    });
  }
  for (ScriptNode* n : nodes) ktlParseFree(n);
}

void ktlFreeStmtList(RingList* list) { ringClear(list, freeStmtElement); }

void ktlFreeStmt(ScriptStmt* s) {
  if (!s) return;
  switch (s->kind) {
    case kStmtExpr:
    case kStmtReturn:
      ktlFreeTree(reinterpret_cast<ScriptExprStmt*>(s)->tree);
      break;
    case kStmtWhile:
      // A loop whose reading stopped before its block has none.
      if (ScriptBlockStmt* block = reinterpret_cast<ScriptWhileStmt*>(s)->block)
        ktlFreeStmt(&block->head);
      break;
    case kStmtIf:
      ktlFreeStmtList(&reinterpret_cast<ScriptIfStmt*>(s)->blocks);
      break;
    case kStmtTemplate: {
      auto* t = reinterpret_cast<ScriptTemplateStmt*>(s);
      ringClear(&t->lines, freePlain);
      ringClear(&t->args, freeArgElement);
      // The produced text goes back through ktlFree, not ktlParseFree like the parse records.
      ktlFree(t->produced);
      break;
    }
    case kStmtLabelList:
      ringClear(&reinterpret_cast<ScriptLabelListStmt*>(s)->items, [](void* i) {
        // Only the expression and the item are released; the label is a symbol and does not belong
        // to the statement.
        ktlFreeTree(static_cast<ScriptLabelItem*>(i)->expr);
        ktlParseFree(i);
        return 0;
      });
      break;
    case kStmtBlock: {
      auto* b = reinterpret_cast<ScriptBlockStmt*>(s);
      ktlFreeTree(b->condition);
      ktlFreeStmtList(&b->body);
      break;
    }
    case kStmtFor: {
      auto* f = reinterpret_cast<ScriptForStmt*>(s);
      // Parts that were not written are null, which ktlFreeTree accepts: it collects no nodes and
      // frees nothing.
      for (ScriptNode* n : {f->first, f->second, f->third, f->variable}) ktlFreeTree(n);
      ktlFreeStmtList(&f->body);
      break;
    }
    default:
      break;
  }
  ktlParseFree(s);
}

bool ktlTreeUsesOwner(const ScriptNode* tree, const ScriptSymbol* scope) {
  bool uses = false;
  eachNode(const_cast<ScriptNode*>(tree), [&](ScriptNode* n) {
    // Each node overwrites the result, but the walk ends at the first match, so a true value
    // cannot be lost. Names inside arguments and indexes count as well, and a null tree gives
    // false.
    uses = n->kind == kNodeLeaf && n->symbol && n->symbol->owner == scope;
    return uses;
  });
  return uses;
}

int32_t ktlFmtFlags(int32_t flags, const char* text) {
  if (!text || !*text) return flags;
  auto apply = [&](const char* item) {
    const int32_t bits = letterBits(item);
    if (bits < 0)
      ktlRaiseError(kErrFormat);
    else
      flags |= bits;
  };
  // Only a leading ":" makes the text a list. From flags 0, ":r:t" gives 0x2 | 0x8 = 0xA, while
  // "r:t" is one item and gives 0x2. Empty items are skipped, and an unknown letter is reported
  // without losing the bits gathered so far.
  if (text[0] != ':') {
    apply(text);
    return flags;
  }
  for (const char* p = text; *p;) {
    while (*p == ':') ++p;
    if (*p) apply(p);
    while (*p && *p != ':') ++p;
  }
  return flags;
}

std::string ktlTreeText(const ScriptNode* tree) {
  std::string out;
  treeText(tree, out);
  return out;
}

void ktlParseExpr(ScriptNode** tree) {
  // The caller's pointer is written only once the whole expression has been read; if an exception
  // passes through, the Tree holders free the parts and the pointer keeps its old value.
  Tree t = parseAssignment();
  if (tree) *tree = t.release();
}

void ktlParseRelation(ScriptNode** tree) {
  Tree t = parseRelationTree();
  if (tree) *tree = t.release();
}

void ktlParseArg(ScriptArg* item) {
  if (tok() == kTokAt) {
    item->flags = kArgByReference;
    next();
  }
  // An empty argument is no error here; expr stays unset and the caller decides. parseArgGroup
  // keeps such an argument under its number, ktlParseArgList drops it.
  if (!canStartExpr(tok())) return;
  {
    Nest nest;
    ktlParseExpr(&item->expr);
  }
  if (!item->expr) return;
  ScriptLexer* lx = lex();
  int32_t given = 0;  // numbers and "*" so far: width, precision, letters
  while (tok() == kTokColon) {
    next();
    const int32_t t = tok();
    // Letters do not advance the count: x:8:2 gives width 8 and precision 2, and x:l:8 sets flag
    // 0x1 and width 8. A number that is no integer falls through to the error below.
    if (t == kTokNumber && lx->value.type == kValInteger) {
      if (given == 0) item->width = lx->value.i;
      if (given == 1) item->precision = lx->value.i;
      ++given;
    } else if (t == kTokStar) {
      if (given == 0) item->width = kArgFromNext;
      if (given == 1) item->precision = kArgFromNext;
      if (given == 2) item->flags |= kArgFlagsFromNext;
      ++given;
    } else if (t == kTokIdent) {
      const int32_t bits = letterBits(lx->text);
      if (bits < 0)
        ktlLexRaiseHere(kErrFormat);
      else
        item->flags |= uint32_t(bits);
    } else {
      ktlLexRaiseHere(kErrFormat);
      // The bad token is not consumed, since it may be the ":" of the next item: x::8 reports one
      // error and still reads width 8.
      continue;
    }
    next();
  }
}

void ktlParseArgList(RingList* list) {
  for (;;) {
    if (!ktlLexSync(kExprStarts, kCloseParen, nullptr)) return;
    ScriptArg* item = ktlNewArg(list);
    ktlParseArg(item);
    if (!item->expr) {
      // The item must leave the ring before its memory is released, or the ring would keep a
      // dangling link.
      ringRemove(list, item);
      ktlParseFree(item);
    }
    // A missing comma is reported and then treated as if it were there, so the arguments after it
    // are still read.
    if (canStartExpr(tok())) {
      ktlRaiseError(kErrMissing, kTokComma);
      continue;
    }
    if (tok() != kTokComma) return;
    next();
  }
}

void ktlParseLabelList(RingList* list) {
  auto* stmt = reinterpret_cast<ScriptLabelListStmt*>(ktlNewStmt(list, kStmtLabelList));
  while (ktlLexSync(kExprStarts, kLabelOpen, kEndOfText) && tok() != kTokEnd) {
    ktlMarkStatementStart();
    ScriptSymbol* label = nullptr;
    if (tok() == kTokLt) {
      next();
      if (tok() == kTokIdent) {
        label = labelSymbol(lex()->text);
        next();
      }
      ktlLexExpect(kTokGt);
    }
    Tree expr;
    // A label with no expression after it adds no item. An expression without a label gets the
    // symbol with the empty name, so the label of an item is filled in either way.
    if (canStartExpr(tok())) expr = parseAssignment();
    if (expr) {
      auto* item = static_cast<ScriptLabelItem*>(ktlParseAlloc(sizeof(ScriptLabelItem)));
      item->label = label ? label : labelSymbol("");
      item->expr = expr.release();
      ringAppend(&stmt->items, item);
    }
    if (tok() == kTokListSep) {
      next();
      continue;
    }
    if (canStartExpr(tok()) || tok() == kTokLt) ktlRaiseError(kErrBadExpr);
  }
  stmt->head.endOffset = prevEnd();
}

ScriptExprStmt* ktlParseInitStmt(RingList* list, ScriptSymbol* symbol, int32_t nameLine,
                                 int32_t nameTokenOffset) {
  auto* stmt = reinterpret_cast<ScriptExprStmt*>(ktlNewStmt(list, kStmtExpr));
  // By now the lexer has passed the name, so the position set by ktlNewStmt would be that of the
  // current token. It is replaced by the name's, with the same minus one on the token offset that
  // ktlNewStmt applies.
  stmt->head.line = nameLine;
  stmt->head.tokenOffset = nameTokenOffset - 1;
  // Steps over the current token unchecked; the caller must have the lexer on the sign before the
  // initial value.
  next();
  Tree target = leafOf(symbol);
  Tree value = parseRelationTree();
  stmt->tree = binary(kOpNodeAssign, std::move(target), std::move(value)).release();
  stmt->head.endOffset = prevEnd();
  return stmt;
}

void ktlParseStatement(RingList* list) {
  ktlMarkStatementStart();
  // A token with no case, such as a lone semicolon, makes no record and is not consumed;
  // ktlParseStatements then takes the semicolon as the separator. That is how empty statements
  // work.
  switch (tok()) {
    case kTokIdent:
    case kTokNumber:
    case kTokString:
    case kTokLParen:
    case kTokPlus:
    case kTokMinus:
    case kTokNot: {
      auto* stmt = reinterpret_cast<ScriptExprStmt*>(ktlNewStmt(list, kStmtExpr));
      ktlParseExpr(&stmt->tree);
      stmt->head.endOffset = prevEnd();
      break;
    }
    case kTokIf:
      parseIf(list);
      break;
    case kTokWhile:
      parseWhile(list);
      break;
    case kTokLBracket:
      parseTemplate(list);
      break;
    case kTokReturn: {
      auto* stmt = reinterpret_cast<ScriptExprStmt*>(ktlNewStmt(list, kStmtReturn));
      next();
      if (canStartExpr(tok())) ktlParseExpr(&stmt->tree);
      stmt->head.endOffset = prevEnd();
      break;
    }
    case kTokVar:
      ktlParseVars(list, false, kDeclModeNone);
      break;
    case kTokFor:
      parseFor(list);
      break;
    case kTokBreak:
    case kTokContinue:
      // The record is made while the keyword is still current, so it gets the keyword's line and
      // offsets.
      ktlNewStmt(list, tok() == kTokBreak ? kStmtBreak : kStmtContinue);
      next();
      break;
    default:
      break;
  }
}

void ktlParseStatements(RingList* list) {
  for (;;) {
    if (!ktlLexSync(kStmtStarts, kListEnds, nullptr)) return;
    ktlParseStatement(list);
    ktlMarkStatementEnd();
    // A semicolon counts as a statement start, so it passes this test. Any other token that cannot
    // start a statement ends the list and is left for the caller, which checks for END, ELIF or
    // ELSE itself.
    if (!ktlLexTokenIn(kStmtStarts)) return;
    if (tok() == kTokSemicolon)
      next();
    else
      ktlRaiseError(kErrMissing, kTokSemicolon);
  }
}

const int32_t* ktlStatementStarts() { return kStmtStarts; }
