// A graphical editor library for the tests only, built as libtextdesk.so
// in a folder of its own.  Every KTSed_ call appends a line to the file
// KTSED_FAKE_LOG names (standard output when unset): the entry's name and
// its arguments (texts as they are, numbers in decimal).  KTSED_FAKE_OMIT
// lists entries (separated by blanks or commas) that the library does not
// export (their lookup finds nothing); KTSED_FAKE_FALSE lists entries that
// answer false or null.  KTSED_FAKE_TAGLINE is the line
// KTSed_GetTagLineFromFile finds (none when unset).  The library keeps the
// last loaded file as its current file and one frame per loaded file;
// KTSedFake_Command, KTSedFake_UpdateState and KTSedFake_Notify call the
// procedures the application installed, as the library's windows would.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/edit/remote/ktsed.h"

namespace {

struct Fake {
  SedCommandProc command = nullptr;
  SedUpdateStateProc update = nullptr;
  SedNotifyProc notify = nullptr;
  intptr_t commandUser = 0, updateUser = 0, notifyUser = 0;
  int frames = 0;
  std::string current;
  char menu = 0, frame = 0;
};

Fake fake;

void logLine(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const char* path = std::getenv("KTSED_FAKE_LOG");
  FILE* out = path ? std::fopen(path, "a") : stdout;
  if (!out) return;
  std::fprintf(out, "%s\n", line);
  if (path)
    std::fclose(out);
  else
    std::fflush(out);
}

bool listed(const char* variable, const char* name) {
  const char* list = std::getenv(variable);
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; *p;) {
    while (*p == ' ' || *p == ',') ++p;
    const char* end = p;
    while (*end && *end != ' ' && *end != ',') ++end;
    if (static_cast<std::size_t>(end - p) == n && std::strncmp(p, name, n) == 0) return true;
    p = end;
  }
  return false;
}

int answer(const char* name) { return listed("KTSED_FAKE_FALSE", name) ? 0 : 1; }

const char* text(const char* t) { return t ? t : "(null)"; }

#define SIMPLE(name)               \
  int fake_##name(SedInstance) {   \
    logLine("KTSed_" #name);       \
    return answer("KTSed_" #name); \
  }

int fake_LoadEditor(SedInstance* instance) {
  logLine("KTSed_LoadEditor");
  fake = Fake{};
  *instance = &fake;
  return answer("KTSed_LoadEditor");
}
SIMPLE(UnloadEditor)
SIMPLE(InitInstance)
SIMPLE(ExitInstance)
int fake_SetAppTitle(SedInstance, const char* title) {
  logLine("KTSed_SetAppTitle %s", text(title));
  return answer("KTSed_SetAppTitle");
}
int fake_SetOemMode(SedInstance, int oem) {
  logLine("KTSed_SetOemMode %d", oem);
  return answer("KTSed_SetOemMode");
}
int fake_SetOpenFileProc(SedInstance, SedOpenFileProc, intptr_t) {
  logLine("KTSed_SetOpenFileProc");
  return answer("KTSed_SetOpenFileProc");
}
int fake_SetNotifyProc(SedInstance, SedNotifyProc proc, intptr_t user) {
  logLine("KTSed_SetNotifyProc %ld", static_cast<long>(user));
  fake.notify = proc;
  fake.notifyUser = user;
  return answer("KTSed_SetNotifyProc");
}
int fake_SetCommandProc(SedInstance, SedCommandProc proc, intptr_t user) {
  logLine("KTSed_SetCommandProc %ld", static_cast<long>(user));
  fake.command = proc;
  fake.commandUser = user;
  return answer("KTSed_SetCommandProc");
}
int fake_SetUpdateStateProc(SedInstance, SedUpdateStateProc proc, intptr_t user) {
  logLine("KTSed_SetUpdateStateProc %ld", static_cast<long>(user));
  fake.update = proc;
  fake.updateUser = user;
  return answer("KTSed_SetUpdateStateProc");
}
SIMPLE(RunMsgLoop)
SIMPLE(EndMsgLoop)
SIMPLE(Run)
int fake_LoadFile(SedInstance, const char* name, int flag) {
  logLine("KTSed_LoadFile %s %d", text(name), flag);
  if (!answer("KTSed_LoadFile")) return 0;
  fake.current = name ? name : "";
  ++fake.frames;
  return 1;
}
SIMPLE(SaveAllFiles)
SIMPLE(ReloadAllFiles)
SIMPLE(BringToFront)
SIMPLE(ViewOutput)
int fake_CurrentFileName(SedInstance, char* buffer, int size) {
  logLine("KTSed_CurrentFileName");
  if (!answer("KTSed_CurrentFileName") || fake.current.empty() || size <= 0) return 0;
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", fake.current.c_str());
  return 1;
}
int fake_NewFrame(SedInstance) {
  logLine("KTSed_NewFrame");
  if (!answer("KTSed_NewFrame")) return 0;
  ++fake.frames;
  return 1;
}
int fake_GetFrameCount(SedInstance) {
  logLine("KTSed_GetFrameCount");
  return fake.frames;
}
SIMPLE(EnableAllFrames)
SIMPLE(DisableAllFrames)
SIMPLE(PreModal)
SIMPLE(PostModal)
SedMenu fake_AddMenu(SedInstance, const char* name) {
  logLine("KTSed_AddMenu %s", text(name));
  return nullptr;
}
int fake_DelMenu(SedInstance, SedMenu) {
  logLine("KTSed_DelMenu");
  return answer("KTSed_DelMenu");
}
SedMenu fake_GetMenu(SedFrame, const char* name) {
  return name && std::strcmp(name, "<runktl>") == 0 ? &fake.menu : nullptr;
}
SedMenu fake_LoadMenu(SedInstance, const char* library, const char* menu, const char* name) {
  logLine("KTSed_LoadMenu %s %s %s", text(library), text(menu), text(name));
  return answer("KTSed_LoadMenu") ? &fake.menu : nullptr;
}
SedMenu fake_LoadMenuFromModule(SedInstance, void*, int32_t resource, const char* name) {
  logLine("KTSed_LoadMenuFromModule %d %s", resource, text(name));
  return answer("KTSed_LoadMenuFromModule") ? &fake.menu : nullptr;
}
int fake_EnableMenuItem(SedMenu, int32_t command, int on) {
  logLine("KTSed_EnableMenuItem %d %d", command, on);
  return answer("KTSed_EnableMenuItem");
}
int fake_SetCheckMenuItem(SedMenu, int32_t command, int on) {
  logLine("KTSed_SetCheckMenuItem %d %d", command, on);
  return answer("KTSed_SetCheckMenuItem");
}
int fake_AddError(SedInstance, const char* file, int32_t line, int32_t column, const char* t) {
  logLine("KTSed_AddError %s %d %d %s", text(file), line, column, text(t));
  return answer("KTSed_AddError");
}
SIMPLE(RemoveAllErrors)
int fake_GotoError(SedInstance, int32_t index) {
  logLine("KTSed_GotoError %d", index);
  return answer("KTSed_GotoError");
}
SIMPLE(GotoNextError)
SIMPLE(GotoPreviousError)
SIMPLE(GetErrorCount)
int fake_MsgFilter(SedInstance, void*) { return 0; }
int fake_MsgIdle(SedInstance, int32_t) { return 0; }
char* fake_GetTagLineFromFile(SedFrame, const char* tag) {
  logLine("KTSed_GetTagLineFromFile %s", text(tag));
  const char* line = std::getenv("KTSED_FAKE_TAGLINE");
  return line ? strdup(line) : nullptr;
}
void fake_FreeTagLine(char* line) {
  logLine("KTSed_FreeTagLine");
  std::free(line);
}

}  // namespace

// Each entry is resolved when it is looked up: an omitted one resolves to
// nothing, so the lookup fails as for a library without it.
#define ENTRY(name)                                                                    \
  extern "C" decltype(&fake_##name) resolve_##name() {                                 \
    return listed("KTSED_FAKE_OMIT", "KTSed_" #name) ? nullptr : &fake_##name;         \
  }                                                                                    \
  extern "C" __attribute__((visibility("default"))) decltype(fake_##name) KTSed_##name \
      __attribute__((ifunc("resolve_" #name)));

ENTRY(LoadEditor)
ENTRY(UnloadEditor)
ENTRY(InitInstance)
ENTRY(ExitInstance)
ENTRY(SetAppTitle)
ENTRY(SetOemMode)
ENTRY(SetOpenFileProc)
ENTRY(SetNotifyProc)
ENTRY(SetCommandProc)
ENTRY(SetUpdateStateProc)
ENTRY(RunMsgLoop)
ENTRY(EndMsgLoop)
ENTRY(Run)
ENTRY(LoadFile)
ENTRY(SaveAllFiles)
ENTRY(ReloadAllFiles)
ENTRY(BringToFront)
ENTRY(ViewOutput)
ENTRY(CurrentFileName)
ENTRY(NewFrame)
ENTRY(GetFrameCount)
ENTRY(EnableAllFrames)
ENTRY(DisableAllFrames)
ENTRY(PreModal)
ENTRY(PostModal)
ENTRY(AddMenu)
ENTRY(DelMenu)
ENTRY(GetMenu)
ENTRY(LoadMenu)
ENTRY(LoadMenuFromModule)
ENTRY(EnableMenuItem)
ENTRY(SetCheckMenuItem)
ENTRY(AddError)
ENTRY(RemoveAllErrors)
ENTRY(GotoError)
ENTRY(GotoNextError)
ENTRY(GotoPreviousError)
ENTRY(GetErrorCount)
ENTRY(MsgFilter)
ENTRY(MsgIdle)
ENTRY(GetTagLineFromFile)
ENTRY(FreeTagLine)

// The library's windows at work: a command of the run menu (the other
// menu when foreign is set), the ask whether one is enabled, a notice.
extern "C" __attribute__((visibility("default"))) int KTSedFake_Command(int32_t command,
                                                                        int foreign) {
  if (!fake.command) return -1;
  static char other = 0;
  return fake.command(fake.commandUser, &fake.frame, foreign ? &other : &fake.menu, command);
}

extern "C" __attribute__((visibility("default"))) int KTSedFake_UpdateState(int32_t command) {
  return fake.update ? fake.update(fake.updateUser, &fake.frame, &fake.menu, command) : -1;
}

extern "C" __attribute__((visibility("default"))) void KTSedFake_Notify(int32_t code) {
  if (fake.notify) fake.notify(fake.notifyUser, code);
}
