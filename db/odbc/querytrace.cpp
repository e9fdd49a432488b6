// The statement trace: what each execution runs, written on the "KTDODBC"
// channel as the driver gets it, with the parameters' literals in place of
// the markers, or both (the key SQLQUERYTRACEMODE: 0, 1 or 2; any other
// value writes no statement).  The trace never fails an execution.
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "moduletrace.h"

namespace {

// Long texts go out in lines of this many characters.
constexpr size_t kLineChars = 4096;

void traceText(const char* text) {
  const size_t length = std::strlen(text);
  size_t from = 0;
  do {
    std::string piece(text + from, std::min(kLineChars, length - from));
    odbcTrace("KTDCommandO", __LINE__, "SQL", "Execute", 1, "%s", piece.c_str());
    from += kLineChars;
  } while (from < length);
}

}  // namespace

char* KTDCommandO::ExpandQueryText(const char* text, const std::vector<std::string>* values,
                                   int* error) {
  *error = 0;
  if (!text || !*text) return nullptr;
  if (!values || values->empty()) return strdup(text);
  size_t size = std::strlen(text) + 1;
  for (const std::string& v : *values) size += v.size();
  char* out = static_cast<char*>(std::calloc(size, 1));
  if (!out) {
    *error = 3;
    return nullptr;
  }
  auto fail = [&](int code) {
    std::free(out);
    *error = code;
    return nullptr;
  };
  char* w = out;
  size_t next = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '?') {
      if (next == values->size()) return fail(2);
      const std::string& v = (*values)[next++];
      std::memcpy(w, v.data(), v.size());
      w += v.size();
    } else if (*p == '\'') {
      // A quoted literal is copied as it stands; a doubled apostrophe
      // leaves and enters it again.
      *w++ = *p++;
      while (*p && *p != '\'') *w++ = *p++;
      if (!*p) return fail(1);
      *w++ = *p;
    } else {
      *w++ = *p;
    }
  }
  return out;
}

void KTDCommandO::traceStatement(const std::vector<std::string>& literals) const {
  if (!odbcTraceChannel() || !TraceIsEnabled()) return;
  if (traceMode_ == 0 || traceMode_ == 2) traceText(sqlText_.c_str());
  if (traceMode_ != 1 && traceMode_ != 2) return;
  int error = 0;
  char* expanded = ExpandQueryText(sqlText_.c_str(), &literals, &error);
  if (expanded) {
    traceText(expanded);
    std::free(expanded);
  } else {
    char message[64];
    std::snprintf(message, sizeof message, "Parse SQL-query: error %d", error);
    traceText(message);
  }
}
