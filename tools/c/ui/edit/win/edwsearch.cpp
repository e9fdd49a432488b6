// Search, replace, tags, templates and places opened in a window.
#include "edit/win/edwsearch.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/apparams.h"
#include "core/cpcase.h"
#include "edit/doc/docedit.h"
#include "files/fsapi.h"

namespace {

// Runs searches and replacements in a window's document and opens places found through a tag file
// or named directly, telling the window by notification what went wrong or how many were replaced.
// A tag lookup turns matching tag lines into position records, lets the window choose among
// several, and opens one through openChosen. The tag document stays loaded between lookups: tagDoc
// and tagPath belong together, edwFindTag sets them and docTagsFree clears them.
TextDoc* tagDoc = nullptr;
std::string tagPath;

// Only a dot in the last path part counts: "/a.d/make" has no extension. ext includes its dot.
bool hasExtension(const std::string& path, const char* ext) {
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && path.find('/', dot) == std::string::npos &&
         cpStrICmp(path.c_str() + dot, ext, 0) == 0;
}

// The current place is pushed before the open, which may change the window's document and cursor.
int openChosen(EditWindow* w, int mode, PositionRec* place) {
  posPush(w);
  if (edwOpenPosition(w, mode, place) == 0) return 0;
  w->notify(w, kEdwNoteNoTag, place->name.c_str());
  return -1;
}

}  // namespace

int edwFindNext(EditWindow* w, DocSearch* request) {
  TextDoc* d = w->document;
  if (!d) return 0;
  if (!request->pattern[0]) {
    w->notify(w, kEdwNoteNoSearchText, nullptr);
    return 0;
  }
  if (docFind(d, request, 0) != 1) {
    w->notify(w, kEdwNoteNotFound, request->pattern);
    return 0;
  }
  // A successful docFind leaves the match's position in the document, from where the cursor is
  // set.
  edwGotoPos(w, d->line, d->column, 0, 3);
  return 1;
}

// Does not run the edit guard; the key command does so before calling. The count goes out by
// notification, and the answer is 0 in every case.
int edwReplace(EditWindow* w, DocSearch* request) {
  TextDoc* d = w->document;
  if (!d) return 0;
  if (!request->pattern[0]) {
    w->notify(w, kEdwNoteNoSearchText, nullptr);
    return 0;
  }
  int32_t count = 0;
  docReplace(d, request, kWalkBlock | kWalkFromStart, &w->base, &count);
  edwRedraw(w);
  w->notify(w, kEdwNoteReplaced, &count);
  return 0;
}

int edwFindTag(EditWindow* w, int mode, const char* name, const char* tagFile, bool prefixOnly) {
  const std::string path = posFullPath(tagFile);
  // Full paths are compared, so another spelling of the same relative name still finds the loaded
  // tag file. A different file replaces it.
  if (tagDoc && tagPath != path) docTagsFree();
  if (!tagDoc) {
    tagDoc = docCreate(path.c_str(), 2048, 12, kDocReadOnly, 0);
    if (!tagDoc) {
      w->notify(w, kEdwNoteNoTagFile, tagFile);
      return -1;
    }
    tagPath = path;
  }
  std::vector<DocTag> lines;
  docTagLines(tagDoc, name, prefixOnly, &lines);
  std::vector<PositionRec*> places;
  for (const DocTag& t : lines)
    if (PositionRec* r = posNew(nullptr, t.name.c_str(), t.file.c_str(), t.search.c_str(), -1, 0,
                                -1, 0, 0))
      places.push_back(r);
  // Stays -1 when no tag matches or the choice is cancelled or out of range.
  int answer = -1;
  if (places.empty()) {
    w->notify(w, kEdwNoteNoTag, name);
  } else if (places.size() == 1) {
    answer = openChosen(w, mode, places[0]);
  } else {
    EdwTagChoice choice{&places, places[0]};
    const int chosen = w->notify(w, kEdwNoteTagChoice, &choice);
    if (chosen >= 0 && static_cast<size_t>(chosen) < places.size())
      answer = openChosen(w, mode, places[static_cast<size_t>(chosen)]);
  }
  // Freed only now, because openChosen still reads the record's name for its notification.
  for (PositionRec* r : places) posFree(r);
  return answer;
}

// Does no harm when nothing is loaded. The next lookup reads the tag file again.
void docTagsFree() {
  if (tagDoc) docFree(tagDoc);
  tagDoc = nullptr;
  tagPath.clear();
}

int edwInsertTemplate(EditWindow* w, const char* templateFile, const char* formName) {
  TextDoc* d = w->document;
  if (!d) return -1;
  if (docInsertTemplate(d, templateFile, formName) != 0) {
    w->notify(w, kEdwNoteNoForm, formName);
    return -1;
  }
  // Virtual lines and columns are added so that a cursor beyond the text keeps its place.
  edwGotoPos(w, d->line + d->virtualLines, d->column + d->virtualColumns, 3, 0);
  edwRedraw(w);
  return 0;
}

// The same file (its full path, compared exactly) only moves the cursor.
EditWindow* edwOpenAt(EditWindow* w, const char* file, int32_t line, int32_t column, int mode) {
  if (file && *file) {
    const std::string path = posFullPath(file);
    if (!w->document || w->document->fileName != path) {
      // Files ending in .mac or .ini get code page 0, others the configured text encoding.
      const uint8_t codePage =
          hasExtension(path, ".mac") || hasExtension(path, ".ini")
              ? 0
              : static_cast<uint8_t>(appParamTxtEncodeOut());
      PositionRec* place = posNew(nullptr, nullptr, path.c_str(), nullptr, -1, -1, line,
                                  static_cast<int16_t>(column), codePage);
      if (!place) return nullptr;
      const int answer = edwOpenPosition(w, mode, place);
      posFree(place);
      return answer == 0 ? w : nullptr;
    }
  }
  // Reached without a file name or when the window already shows the file.
  edwGotoPos(w, line, column, 0, 3);
  return w;
}
