// Pattern search, finding and replacing over line walks, lines by prefix,
// tag lines and form templates.
#include "edit/doc/docsearch.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/cpbinding.h"
#include "core/cpcase.h"
#include "core/ktexception.h"
#include "edit/doc/docedit.h"
#include "edit/doc/docinternal.h"
#include "edit/doc/doclines.h"
#include "files/fssysname.h"

namespace {

DocSearch lastSearch{};

int32_t visibleLine(const TextDoc* doc) { return doc->line + doc->virtualLines; }
int32_t visibleColumn(const TextDoc* doc) { return doc->column + doc->virtualColumns; }
bool isEnd(int b) { return b == '\r' || b == '\n'; }
bool blank(int b) { return b == ' ' || b == '\t'; }

// The upper-case form of every byte in a code page, made once per code page
// and binding.
const uint8_t* foldTable(uint32_t codePage) {
  struct Cache {
    bool made = false, bound = false;
    uint32_t codePage = 0;
    uint8_t upper[256];
  };
  static thread_local Cache cache[4];
  const bool bound = cpMapperBound();
  Cache& c = cache[codePage & 3];
  if (!c.made || c.bound != bound || c.codePage != codePage) {
    for (int b = 0; b < 256; ++b) c.upper[b] = static_cast<uint8_t>(cpToUpper(b, codePage));
    c.made = true;
    c.bound = bound;
    c.codePage = codePage;
  }
  return c.upper;
}

// A copy of a text in the document's code page; false when it does not fit.
bool copyIn(char* out, size_t size, const char* text, uint32_t from, uint32_t to) {
  const size_t n = std::strlen(text);
  if (n >= size) return false;
  std::memcpy(out, text, n + 1);
  docConvertString(to, from, out);
  return true;
}

// The text as entered, cut to its field.
void keepEntered(char* out, size_t size, const char* text) {
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Fills the process-wide request; false for a pattern too long to search.
bool fillRequest(TextDoc* doc, const char* text, const char* replacement, uint8_t flags,
                 uint32_t inputCodePage) {
  DocSearch& r = lastSearch;
  r = DocSearch{};
  r.flags = flags;
  if (!text || std::strlen(text) > kSearchPatternMax) return false;
  keepEntered(r.entered, sizeof r.entered, text);
  if (replacement) keepEntered(r.replacementEntered, sizeof r.replacementEntered, replacement);
  if (!copyIn(r.pattern, sizeof r.pattern, text, inputCodePage, doc->codePage)) return false;
  if (replacement &&
      !copyIn(r.replacement, sizeof r.replacement, replacement, inputCodePage, doc->codePage))
    return false;
  docPatternInit(&r, doc->codePage);
  return true;
}

// The next match in a line's text from *index on; a whole-word match needs
// the line's edge, a blank or a tab on both sides.  No match sets *index
// to 0.
bool matchInLine(const DocSearch* r, const char* text, int32_t length, int32_t* index) {
  const int32_t n = static_cast<int32_t>(std::strlen(r->pattern));
  for (int32_t from = *index; from <= length - n;) {
    int32_t at = 0;
    if (!docPatternFind(r, text + from, length - from, &at)) break;
    at += from;
    if (!(r->flags & kSearchWords) ||
        ((at == 0 || blank(text[at - 1])) && (at + n == length || blank(text[at + n])))) {
      *index = at;
      return true;
    }
    from = at + 1;
  }
  *index = 0;
  return false;
}

// Reloads a document whose file changed on disk before it is searched.
void reloadIfChanged(TextDoc* doc) {
  if (docCheckDisk(doc) == 0) docReload(doc);
}

// Moves the cursor without extending the block.
void gotoQuiet(TextDoc* doc, int32_t line, int32_t column) {
  const uint8_t mode = doc->blockMode;
  doc->blockMode = 0;
  docGoto(doc, line, column);
  doc->blockMode = mode;
}

struct FindState {
  const DocSearch* request;
  int32_t index;
  int32_t line, column;
};

// The column of a byte of the walked line's text in docLineBuf.
int32_t columnOf(DocLineWalk* w, int32_t index) {
  TextDoc* doc = w->doc;
  if (doc->virtualColumns) return visibleColumn(doc);
  const int32_t start = doc->lineStart >= 0 ? doc->lineStart : docLineStart(doc, doc->cursorOffset);
  return docColumnAt(doc, start, doc->cursorOffset + index);
}

int findInLine(DocLineWalk* w) {
  auto* s = static_cast<FindState*>(w->user);
  if (!matchInLine(s->request, docLineBuf, w->length, &s->index)) return 0;
  s->line = w->line;
  s->column = columnOf(w, s->index);
  return 1;
}

// The first offset from `from` on where the pattern's bytes stand in the
// raw text (folded as the request says), -1 when nowhere: a line can hold
// a match only where the raw text does.
int32_t rawScan(TextDoc* doc, const DocSearch* r, int32_t from) {
  constexpr int32_t kChunk = 65536;
  static char chunk[kChunk];
  const auto n = static_cast<int32_t>(std::strlen(r->pattern));
  for (int32_t at = from;;) {
    const int32_t got = docReadText(doc, at, chunk, kChunk);
    if (got < n) return -1;
    int32_t pos = 0;
    if (docPatternFind(r, chunk, got, &pos)) return at + pos;
    if (got < kChunk) return -1;
    at += got - (n - 1);
  }
}

// A line walk over the whole text from the cursor (or from the start) that
// reads only the first line and the lines where the raw text holds the
// pattern: the others cannot match.  A pattern with a line end is walked
// line by line.
int sparseWalk(TextDoc* doc, const DocSearch* r, DocLineProc callback, DocLineWalk* walk,
               int flags) {
  if (std::strpbrk(r->pattern, "\r\n")) return docForEachLine(doc, callback, walk, flags);
  const uint8_t mode = doc->blockMode;
  doc->blockMode = 0;
  const bool fromStart = flags & kWalkFromStart;
  int32_t line = fromStart ? 0 : visibleLine(doc), from = fromStart ? 0 : visibleColumn(doc);
  int answer = 0;
  walk->doc = doc;
  walk->done = 0;
  walk->lines = INT_MAX;
  for (bool first = true;; first = false) {
    if (!first) {
      int32_t next = 0;
      if (docLineToOffset(doc, walk->line + 1, &next) != walk->line + 1) break;
      const int32_t hit = rawScan(doc, r, next);
      if (hit < 0) break;
      line = docOffsetToLine(doc, hit, nullptr);
      if (line < 0) break;
      from = 0;
    }
    if (!docWalkLine(doc, walk, line, from)) break;
    answer = callback(walk);
    ++walk->done;
    if (answer) break;
  }
  doc->blockMode = mode;
  return answer;
}

// The walk of a search: sparse over the whole text, else the block's lines.
int searchWalk(TextDoc* doc, const DocSearch* r, DocLineProc callback, DocLineWalk* walk,
               int flags) {
  if ((flags & kWalkBlock) && doc->blockMode) return docForEachLine(doc, callback, walk, flags);
  return sparseWalk(doc, r, callback, walk, flags);
}

bool startsAtCursor(const TextDoc* doc, int walkFlags) {
  return !(walkFlags & kWalkFromStart) && !((walkFlags & kWalkBlock) && doc->blockMode);
}

}  // namespace

DocSearch* docLastSearch() { return &lastSearch; }

void docPatternInit(DocSearch* request, uint32_t codePage) {
  request->codePage = static_cast<uint8_t>(codePage);
  const size_t n = std::strlen(request->pattern);
  std::memset(request->skip, static_cast<int>(n), sizeof request->skip);
  const uint8_t* upper = foldTable(codePage);
  const bool fold = !(request->flags & kSearchCase);
  for (size_t i = 0; i + 1 < n; ++i) {
    const auto b = static_cast<uint8_t>(request->pattern[i]);
    request->skip[fold ? upper[b] : b] = static_cast<uint8_t>(n - 1 - i);
  }
}

void docPatternInitDefault(DocSearch* request) { docPatternInit(request, 0); }

int docPatternFind(const DocSearch* request, const char* text, int32_t length, int32_t* position) {
  const auto n = static_cast<int32_t>(std::strlen(request->pattern));
  if (n == 0 || length < n) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(request->pattern);
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* skip = request->skip;
  if (request->flags & kSearchCase) {
    for (int32_t a = n; a <= length; a += skip[t[a - 1]]) {
      int32_t k = n - 1;
      while (k >= 0 && t[a - n + k] == p[k]) --k;
      if (k < 0) {
        *position = a - n;
        return 1;
      }
    }
    return 0;
  }
  const uint8_t* upper = foldTable(request->codePage);
  uint8_t folded[kSearchPatternMax + 1];
  for (int32_t k = 0; k < n; ++k) folded[k] = upper[p[k]];
  for (int32_t a = n; a <= length; a += skip[upper[t[a - 1]]]) {
    int32_t k = n - 1;
    while (k >= 0 && upper[t[a - n + k]] == folded[k]) --k;
    if (k < 0) {
      *position = a - n;
      return 1;
    }
  }
  return 0;
}

int docFind(TextDoc* doc, DocSearch* request, int walkFlags) {
  if (!request->pattern[0]) return 0;
  // The skip table always matches the pattern and flags as they are now: a
  // stale one would miss matches, and one never made would never advance.
  docPatternInit(request, request->codePage);
  reloadIfChanged(doc);
  // From the cursor, a match at the cursor itself is passed over.
  FindState state{request, startsAtCursor(doc, walkFlags) ? 1 : 0, 0, 0};
  docSavePos(doc);
  DocLineWalk walk{};
  walk.user = &state;
  if (!searchWalk(doc, request, findInLine, &walk, walkFlags)) {
    gotoQuiet(doc, doc->savedLine, doc->savedColumn);
    return 0;
  }
  gotoQuiet(doc, state.line, state.column);
  return 1;
}

int docFindText(TextDoc* doc, const char* text, uint8_t flags, int walkFlags,
                uint32_t inputCodePage) {
  if (!fillRequest(doc, text, nullptr, flags, inputCodePage)) return 0;
  return docFind(doc, &lastSearch, walkFlags);
}

int docFindLinePrefix(TextDoc* doc, const char* text, bool prefixOnly) {
  if (!text || doc->virtualLines) return 0;
  const auto n = static_cast<int32_t>(std::strlen(text));
  int32_t start = doc->lineStart >= 0 ? doc->lineStart : docLineStart(doc, doc->cursorOffset);
  if (start < 0) return 0;
  docSetPos(doc, start);
  for (int32_t line = doc->line;; ++line) {
    int32_t k = 0;
    for (int b; k < n && (b = docPeek(doc)) >= 0 && b == static_cast<unsigned char>(text[k]);) {
      ++doc->windowCursor;
      ++k;
    }
    if (k == n && (prefixOnly || docPeek(doc) < 0 || isEnd(docPeek(doc)))) {
      doc->line = line;
      doc->lineStart = doc->cursorOffset = start;
      doc->column = doc->virtualColumns = doc->virtualLines = 0;
      if (doc->blockMode) docExtendBlock(doc);
      return 1;
    }
    docSetPos(doc, start);
    if (!docNextLine(doc)) return 0;
    start = docPos(doc);
  }
}

namespace {

struct ReplaceState {
  DocSearch* request;
  DocWindow* window;
  bool all;
  bool stopped;
  int32_t index, count;
  int32_t line, column;
};

// One place replaced at the cursor.
void replaceHere(TextDoc* doc, ReplaceState* s) {
  if (!s->all) docHold(doc);
  docDeleteText(doc, static_cast<int32_t>(std::strlen(s->request->pattern)));
  if (const auto n = static_cast<int32_t>(std::strlen(s->request->replacement)))
    docInsertText(doc, s->request->replacement, n);
  if (!s->all) docUnhold(doc, true);
  ++s->count;
}

int replaceInLine(DocLineWalk* w) {
  auto* s = static_cast<ReplaceState*>(w->user);
  TextDoc* doc = w->doc;
  const auto n = static_cast<int32_t>(std::strlen(s->request->pattern));
  while (matchInLine(s->request, docLineBuf, w->length, &s->index)) {
    const int32_t column = columnOf(w, s->index);
    int32_t rest = w->length - s->index;
    gotoQuiet(doc, w->line, column);
    if (!s->all) {
      const int answer = s->window->command ? s->window->command(s->window, kDocAskReplace,
                                                                 doc->fileName.c_str(), &s->count)
                                            : 0;
      if (answer == 2) {
        // Passed over: the line from the place on, searched from its second byte.
        w->length = rest > 0 ? docReadText(doc, doc->cursorOffset, docLineBuf, rest) : 0;
        if (w->length < 0) w->length = 0;
        s->index = 1;
        continue;
      }
      if (answer != 3 && answer != 4) {
        s->stopped = true;
        s->line = w->line;
        s->column = column;
        return 1;
      }
      if (answer == 4) {
        s->all = true;
        docHold(doc);
      }
    }
    replaceHere(doc, s);
    s->index = 0;
    rest -= n;
    // The rest of the line, read again behind the replacement.
    w->length = rest > 0 ? docReadText(doc, doc->cursorOffset, docLineBuf, rest) : 0;
    if (w->length < 0) w->length = 0;
    // The walk goes on from the line the cursor reached.
    w->line = visibleLine(doc);
  }
  return 0;
}

}  // namespace

int docReplace(TextDoc* doc, DocSearch* request, int walkFlags, DocWindow* window, int32_t* count) {
  ReplaceState state{request, window, window == nullptr, false, 0, 0, 0, 0};
  if (count) *count = 0;
  if (!request->pattern[0]) return 0;
  docPatternInit(request, request->codePage);
  reloadIfChanged(doc);
  const bool held = state.all;
  if (held) docHold(doc);
  docSavePos(doc);
  DocLineWalk walk{};
  walk.user = &state;
  searchWalk(doc, request, replaceInLine, &walk, walkFlags);
  if (state.stopped) {
    doc->reversed = 1;
    gotoQuiet(doc, state.line, state.column);
  } else {
    gotoQuiet(doc, doc->savedLine, doc->savedColumn);
  }
  if (state.all) docUnhold(doc, true);
  if (count) *count = state.count;
  return 0;
}

int docReplaceText(TextDoc* doc, const char* text, const char* replacement, uint8_t flags,
                   int walkFlags, uint32_t inputCodePage, int32_t* count) {
  if (count) *count = 0;
  if (!fillRequest(doc, text, replacement ? replacement : "", flags, inputCodePage)) return 0;
  return docReplace(doc, &lastSearch, walkFlags, nullptr, count);
}

int docTagLines(TextDoc* tags, const char* name, bool prefixOnly, std::vector<DocTag>* out) {
  out->clear();
  if (!name || !*name || docGoto(tags, 0, 0) != 0) return 0;
  const std::string wanted(name);
  while (docFindLinePrefix(tags, name, true)) {
    std::string line;
    docSetPos(tags, tags->cursorOffset);
    for (int b; (b = docPeek(tags)) >= 0 && !isEnd(b) && line.size() < 2 * docMaxLine;) {
      line.push_back(static_cast<char>(b));
      ++tags->windowCursor;
    }
    const size_t bar1 = line.find('|');
    const size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
    if (bar2 != std::string::npos && (prefixOnly || line.compare(0, bar1, wanted) == 0))
      out->push_back(
          {line.substr(0, bar1), line.substr(bar1 + 1, bar2 - bar1 - 1), line.substr(bar2 + 1)});
    if (docGoto(tags, tags->line + 1, 0) != 0 || tags->virtualLines) break;
  }
  return static_cast<int>(out->size());
}

int docInsertTemplate(TextDoc* doc, const char* templateFile, const char* formName) {
  if (!templateFile || !formName) return -1;
  TextDoc* forms = docOpen(templateFile, 2048, 2048, kDocReadOnly);
  if (!forms) return -1;
  const std::string head = std::string("<FORM:") + formName;
  bool found = docFindLinePrefix(forms, head.c_str(), true) &&
               docGoto(forms, forms->line + 1, 0) == 0 && !forms->virtualLines;
  if (found) {
    docBeginBlock(forms, kBlockStream);
    found = docFindLinePrefix(forms, "</FORM>", false);
  }
  if (!found) {
    docFree(forms);
    return -1;
  }
  char date[40];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  std::string name;
  try {
    name = fsUtf8ToCp(doc->fileName, doc->codePage);
  } catch (const KTException&) {
    name = doc->fileName;
  }

  docGroupBegin(doc, visibleLine(doc), visibleColumn(doc));
  doc->blockMode = 0;
  docGoto(doc, visibleLine(doc), 0);
  docBeginBlock(doc, kBlockStream);
  docCopyBlockInto(forms, doc);
  docGoto(doc, visibleLine(doc), visibleColumn(doc));
  const int inBlock = kWalkBlock | kWalkFromStart;
  docReplaceText(doc, "<DATE>", date, 0, inBlock, doc->codePage, nullptr);
  if (name.size() <= kSearchPatternMax)
    docReplaceText(doc, "<FILE>", name.c_str(), 0, inBlock, doc->codePage, nullptr);
  docFindText(doc, "~", kSearchCase, inBlock, doc->codePage);
  doc->blockMode = 0;
  docGroupEnd(doc, true);
  docFree(forms);
  return 0;
}
