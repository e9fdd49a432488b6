/*
 * Maps panel names to source texts between PanelInit and PanelDone, with a trace channel of its
 * own. Setting and finding both build their key with keyOf, so names that differ only in case
 * share an entry. Outside that span the null registry makes them answer false or -1.
 */
#include "ui/app/panelsrc.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/cpcase.h"
#include "trace/kttrace.h"
#include "ui/engine/refresh.h"

namespace {

const char kSource[] = "c\\app";

std::unique_ptr<std::map<std::string, std::string>> registry;
TraceObj* panelTrace = nullptr;

std::string keyOf(const char* name) {
  std::string key(name);
  // The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is signed.
  for (char& c : key) c = static_cast<char>(cpToLowerDef(static_cast<unsigned char>(c)));
  return key;
}

void trace(const char* op, const char* text) {
  if (panelTrace)
    panelTrace->trace(panelTrace, kSource, __LINE__, "PanelSource", op, 4, "%s", text);
}

}  // namespace

int PanelInit() {
  panelTrace = KTTraceInit("PanelSource");
  trace("Init", "PanelInit()");
  registry = std::make_unique<std::map<std::string, std::string>>();
  deferInit();
  return 0;
}

void PanelDone() {
  deferDone();
  registry.reset();
  // Has to be written before the channel is released on the next line.
  trace("Release", "PanelDone()");
  KTTraceRelease(panelTrace);
  panelTrace = nullptr;
}

bool panelSrcSet(const char* name, const char* text) {
  if (!registry || !name || !*name) return false;
  if (text)
    (*registry)[keyOf(name)] = text;
  else
    registry->erase(keyOf(name));
  return true;
}

int panelSrcFind(const char* name, char* out) {
  if (!registry || !name || !*name) return -1;
  const auto found = registry->find(keyOf(name));
  if (found == registry->end()) return -1;
  const std::string& text = found->second;
  if (out) {
    // The answer is the full length, not the copied one: a 300-character text copies 254, puts the
    // zero at out[254] and answers 300. The buffer needs 255 bytes.
    const std::size_t n = std::min<std::size_t>(text.size(), kPanelSrcCopyMax);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(text.size());
}

TraceObj* panelTraceChannel() { return panelTrace; }
