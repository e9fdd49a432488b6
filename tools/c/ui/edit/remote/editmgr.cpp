// The edit manager (editmgr.h).
#include "edit/remote/editmgr.h"

#include <cstring>

#include "data/files/termfiles.h"
#include "edit/remote/designer.h"
#include "edit/remote/globaleditor.h"
#include "edit/remote/sedrequest.h"
#include "files/fsexe.h"
#include "ui/hostseam.h"
#include "ui/term/conterm.h"
#include "ui/tools/termapp.h"

namespace {

constexpr const char* kAsyncTable = "EDITMGR_ASYNC_TABLE";

int level = 0;
bool registered = false;
int32_t designerHandle = 0;

// One request of procedure 201; false when it cannot be made or its reply
// is not good.
bool send(int kind, int32_t value, const char* appName, const char* macroPath, int32_t* answer) {
  std::string reply;
  return edTermRequest(kEdmRequestProc, edmRequestBody(kind, value, appName, macroPath), &reply) &&
         edmReplyParse(kind, reply.data(), reply.size(), answer);
}

}  // namespace

std::string edmAppName() {
  if (const char* name = toolsTermAppName(); name && *name) return name;
  const char* path = fsExePath();
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  const char* own = slash ? slash + 1 : path;
  if (own && *own) return own;
  return "No App name";
}

bool edmStart(bool runMenu) {
  if (level++ > 0) return registered;
  const bool terminal = termAttached();
  if (terminal || (runMenu && !termDirectCallMode())) {
    const char* macroPath = hostMacroPath();
    int32_t flags = runMenu ? kEdmRunMenu : 0;
    if (!terminal) flags |= kEdmNoRemoteTerminal;
    if (macroPath) flags |= kEdmMacroPath;
    const std::string name = edmAppName();
    registered = send(kEdmStart, flags, name.c_str(), macroPath, nullptr);
    if (registered) conTermRegisterAsync(kAsyncTable, edmAsyncRequest);
    return registered;
  }
  // The console driver has no local edit manager to start.
  return false;
}

void edmStop() {
  if (level == 0 || --level > 0) return;
  // A global editor the library has just closed is still in the library's
  // call: it stays until the exit procedure, and shows again when asked.
  if (TKTLGlobalEditor* editor = globalEditorFind(); editor && !editor->closed())
    globalEditorFree();
  if (!registered) return;
  registered = false;
  send(kEdmStop, 0, nullptr, nullptr, nullptr);
  conTermUnregisterAsync(kAsyncTable);
}

int edmLevel() { return level; }

int32_t edmDesignerHandle() {
  if (designerHandle == 0) send(kEdmDesignerHandle, 0, nullptr, nullptr, &designerHandle);
  return designerHandle;
}

void edmAsyncRequest(int32_t, const void* body, std::size_t size, void* reply) {
  EdmAsyncRequest request;
  int32_t answer = -1;
  if (edmAsyncParse(body, size, &request)) {
    switch (request.kind) {
      case 'e':
        if (TKTLGlobalEditor* editor = globalEditorGet()) answer = editor->binding();
        break;
      case 'f':
        designerSetProcess(request.value);
        answer = 0;
        break;
      default:
        break;
    }
  }
  if (reply) sedPutI32(static_cast<unsigned char*>(reply), answer);
}
