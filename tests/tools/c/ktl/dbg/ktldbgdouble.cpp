// libKTLDBG.so for the tests: a debugger library driven by KTLDBG_SCRIPT.
// The script holds one entry per stop, separated by ';': words asking the
// services, then the resume code.  A stop past the script is declined.
//   version            entry 26: "VERSION v m"
//   frame              entry 1: "FRAME procedure module"
//   locals             entries 12 and 14: "VAR name=value" each
//   read NAME          entries 45 and 46 on the local: "READ NAME length got"
//   write NAME N MODE  entry 47 with N 'w' characters in that mode
//   racing             a second thread asks entry 26 until the resume
//                      turns it away; "RACE ok" when every answer was 8 or 0
// "early" as the first word of the script asks entry 26 at the session's
// creation, before any stop: "EARLY v".  Lines go to KTLDBG_LOG (appended,
// beside the bridge's own REQ / REPLY lines).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Services {
  intptr_t version;
  void* entry[54];
};

template <class F>
F svc(const Services* t, int n) {
  return reinterpret_cast<F>(t->entry[n - 1]);
}

struct Session {
  void* lib;
  const Services* services;
  std::vector<std::string> stops;
  std::size_t next = 0;
  // The threads serving the stops run detached; the session waits for the
  // last one to end before it goes.
  std::mutex lock;
  std::condition_variable idle;
  int live = 0;
};

void log(const std::string& line) {
  const char* path = std::getenv("KTLDBG_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

using VersionFn = int32_t (*)(void*, uint16_t*);
using ViewFn = void* (*)(void*, void*, void**, int32_t*, char*, int32_t, char*, int32_t, char*,
                         int32_t);

// The view of the innermost frame's local of that name (null when none).
void* findLocal(Session* s, const std::string& wanted) {
  using FrameFn = void* (*)(void*, void*, void**, void**, void**, int32_t*, int32_t*, char*,
                            int32_t, char*, int32_t);
  void* frame = svc<FrameFn>(s->services, 1)(s->lib, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, 0, nullptr, 0);
  char name[64], value[64], type[32];
  void* cell = nullptr;
  int32_t object = 0;
  void* v = svc<ViewFn>(s->services, 12)(s->lib, frame, &cell, &object, name, sizeof name, value,
                                         sizeof value, type, sizeof type);
  while (v && wanted != name)
    v = svc<ViewFn>(s->services, 14)(s->lib, v, &cell, &object, name, sizeof name, value,
                                     sizeof value, type, sizeof type);
  return v;
}

void runStop(Session* s, std::string entry) {
  std::istringstream in(entry);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  int32_t code = 3;
  if (!words.empty()) {
    code = std::atoi(words.back().c_str());
    words.pop_back();
  }
  std::thread racer;
  std::atomic<bool> raceOk{true}, resumed{false};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "version") {
      uint16_t minor = 7;
      const int32_t v = svc<VersionFn>(s->services, 26)(s->lib, &minor);
      log("VERSION " + std::to_string(v) + " " + std::to_string(minor));
    } else if (w == "frame") {
      using FrameFn = void* (*)(void*, void*, void**, void**, void**, int32_t*, int32_t*, char*,
                                int32_t, char*, int32_t);
      char name[64] = "", module[64] = "";
      svc<FrameFn>(s->services, 1)(s->lib, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   name, sizeof name, module, sizeof module);
      log(std::string("FRAME ") + name + " " + module);
    } else if (w == "locals") {
      using FrameFn = void* (*)(void*, void*, void**, void**, void**, int32_t*, int32_t*, char*,
                                int32_t, char*, int32_t);
      void* frame = svc<FrameFn>(s->services, 1)(s->lib, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, 0, nullptr, 0);
      char name[64], value[64], type[32];
      void* cell = nullptr;
      int32_t object = 0;
      for (void* v = svc<ViewFn>(s->services, 12)(s->lib, frame, &cell, &object, name, sizeof name,
                                                  value, sizeof value, type, sizeof type);
           v; v = svc<ViewFn>(s->services, 14)(s->lib, v, &cell, &object, name, sizeof name, value,
                                               sizeof value, type, sizeof type))
        log(std::string("VAR ") + name + "=" + value);
    } else if (w == "read" && i + 1 < words.size()) {
      const std::string name = words[++i];
      void* v = findLocal(s, name);
      const int32_t length = svc<int32_t (*)(void*, void*)>(s->services, 45)(s->lib, v);
      std::vector<char> buffer(std::size_t(length > 0 ? length : 0) + 1);
      int32_t got = 0;
      svc<int32_t (*)(void*, void*, char*, int32_t, int32_t, int32_t*)>(s->services, 46)(
          s->lib, v, buffer.data(), length, 0, &got);
      log("READ " + name + " " + std::to_string(length) + " " + std::to_string(got));
    } else if (w == "write" && i + 3 < words.size()) {
      const std::string name = words[i + 1];
      const int32_t n = std::atoi(words[i + 2].c_str()), mode = std::atoi(words[i + 3].c_str());
      i += 3;
      void* v = findLocal(s, name);
      const std::string text(std::size_t(n), 'w');
      svc<void (*)(void*, void*, int32_t, const char*, int32_t)>(s->services, 47)(
          s->lib, v, mode, text.data(), n);
      log("WRITE " + name + " " + std::to_string(n));
    } else if (w == "racing") {
      racer = std::thread([s, &raceOk, &resumed] {
        while (!resumed) {
          uint16_t minor = 0;
          const int32_t v = svc<VersionFn>(s->services, 26)(s->lib, &minor);
          if (v != 8 && v != 0) raceOk = false;
          if (v == 0) return;
        }
      });
    }
  }
  svc<void (*)(void*, int32_t)>(s->services, 23)(s->lib, code);
  resumed = true;
  if (racer.joinable()) {
    racer.join();
    log(raceOk ? "RACE ok" : "RACE bad");
  }
  std::lock_guard<std::mutex> hold(s->lock);
  --s->live;
  s->idle.notify_all();
}

int version() { return 2; }
int release() { return 0; }

void* createSession(void* lib, const Services* services) {
  auto* s = new Session{lib, services, {}, 0, {}, {}, 0};
  std::string script = std::getenv("KTLDBG_SCRIPT") ? std::getenv("KTLDBG_SCRIPT") : "";
  std::size_t at = 0;
  for (std::size_t semi; (semi = script.find(';', at)) != std::string::npos; at = semi + 1)
    s->stops.push_back(script.substr(at, semi - at));
  s->stops.push_back(script.substr(at));
  if (s->stops[0].rfind("early", 0) == 0) {
    s->stops[0].erase(0, 5);
    uint16_t minor = 0;
    log("EARLY " + std::to_string(svc<VersionFn>(services, 26)(lib, &minor)));
  }
  log("CREATE");
  return s;
}

void destroySession(void* handle) {
  auto* s = static_cast<Session*>(handle);
  {
    std::unique_lock<std::mutex> hold(s->lock);
    s->idle.wait(hold, [s] { return s->live == 0; });
  }
  log("DESTROY");
  delete s;
}

int stop(void* handle, int32_t value) {
  auto* s = static_cast<Session*>(handle);
  if (s->next >= s->stops.size() || s->stops[s->next].find_first_not_of(' ') == std::string::npos) {
    log("DECLINE");
    return 0;
  }
  log("STOP " + std::to_string(value));
  {
    std::lock_guard<std::mutex> hold(s->lock);
    ++s->live;
  }
  std::thread(runStop, s, s->stops[s->next++]).detach();
  return 1;
}

void trace(void*, const char* text) { log(std::string("TRACE ") + (text ? text : "")); }
void moduleAdded(void*, void*) { log("MODULE+"); }
void moduleRemoved(void*, void*) { log("MODULE-"); }
void notify(void*, intptr_t) {}

struct Interface {
  int (*version)();
  int (*release)();
  void* (*createSession)(void*, const Services*);
  void (*destroySession)(void*);
  int (*stop)(void*, int32_t);
  void (*trace)(void*, const char*);
  void (*moduleAdded)(void*, void*);
  void (*moduleRemoved)(void*, void*);
  void (*notify)(void*, intptr_t);
} table{version, release, createSession, destroySession, stop, trace, moduleAdded, moduleRemoved,
        notify};

}  // namespace

extern "C" __attribute__((visibility("default"))) Interface* KtlGetInterface() { return &table; }
