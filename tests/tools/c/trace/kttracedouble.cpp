// A stand-in for the outside trace library, built only for the tests.  It
// writes every call it receives, one line each, to the file named by
// KTTRACE_DOUBLE_LOG, so that a test can read back what the binding did even
// after the binding unloaded it.  Analise answers the number in
// KTTRACE_DOUBLE_ANALISE, and 0 (tracing not available) without it, so that
// programs that merely find this library beside them stay untraced.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define KT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct DoubleTrace;
typedef void (*TraceCallFn)(DoubleTrace*, const char*, int, const char*, const char*, int,
                            const char*, ...);
struct DoubleTrace {
  TraceCallFn trace;
  char channel[64];
  bool used;
};

// Channels live in static storage: a test may unload the library without
// releasing them.
DoubleTrace channels[16];

bool enabled = false;

void logLine(const char* format, ...) {
  const char* path = std::getenv("KTTRACE_DOUBLE_LOG");
  if (!path) return;
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

void traceCall(DoubleTrace* self, const char* file, int line, const char* group, const char* op,
               int level, const char* format, ...) {
  // Lines are kept whole, however long: the statement trace splits long
  // texts itself.
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  std::vector<char> text(std::vsnprintf(nullptr, 0, format, args) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  va_end(args);
  logLine("trace %s|%s|%d|%s|%s|%d|%s", self->channel, file, line, group, op, level, text.data());
}

__attribute__((destructor)) void unloaded() { logLine("unloaded"); }

}  // namespace

KT_EXPORT int Analise(const char* settings) {
  const char* answer = std::getenv("KTTRACE_DOUBLE_ANALISE");
  int result = answer ? std::atoi(answer) : 0;
  logLine("Analise %s %d", settings, result);
  return result;
}

KT_EXPORT void* TraceInit(const char* channel) {
  DoubleTrace* t = nullptr;
  for (auto& c : channels)
    if (!c.used) {
      t = &c;
      break;
    }
  if (!t) return nullptr;
  *t = DoubleTrace{traceCall, {}, true};
  std::snprintf(t->channel, sizeof t->channel, "%s", channel);
  logLine("TraceInit %s", channel);
  return t;
}

KT_EXPORT void TraceRelease(void* obj) {
  auto* t = static_cast<DoubleTrace*>(obj);
  logLine("TraceRelease %s", t->channel);
  t->used = false;
}

KT_EXPORT int IsEnableTrace() { return enabled; }

KT_EXPORT void EnableTrace(unsigned char on) {
  enabled = on != 0;
  logLine("EnableTrace %d", on);
}

KT_EXPORT int SetLogFile(const char* first, const char* logFile) {
  logLine("SetLogFile %s %s", first ? first : "(null)", logFile);
  return 1;
}
