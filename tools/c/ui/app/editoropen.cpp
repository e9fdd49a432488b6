/*
 * Opens files in a graphical or the console editor and brackets editorOpenEx's runs with the start
 * and stop of the edit manager. editorOpenEx reaches the graphical editor through a replaceable
 * function table and falls back to the console editor outside server mode. editorRunFile offers
 * the file to the external-edit hook first and then uses the console editor directly, without the
 * graphical flag or the manager.
 */
#include "ui/app/editoropen.h"

#include <memory>

#include "console/msgbox.h"
#include "edit/front/conedit.h"
#include "edit/remote/editmgr.h"
#include "edit/remote/wineditor.h"
#include "money/cp866lit.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr auto kNoEditor = cp866Lit("Невозможно загрузить редактор для\n%s");

int graphical = 0;

TKTLEditor* remoteEditor() { return remoteEditorNew(); }
void deleteEditor(TKTLEditor* editor) { delete editor; }
void managerStart(int graphicalMode) { edmStart(graphicalMode != 0); }

}  // namespace

EditorGraphicalSeams editorGraphicalSeams = {
    .get = remoteEditor,
    .release = deleteEditor,
    .managerStart = managerStart,
    .managerStop = edmStop,
};

int editorSetGraphical(int flag) {
  // Outside server mode the flag is left untouched, so the first run there goes to the console
  // editor.
  if (!appServerMode()) return 0;
  const int before = graphical;
  graphical = flag;
  return before;
}

int editorOpenEx(const char* name, void* callerArg, const char* output, const char* instance,
                 void* callbackA, void* callbackB, int32_t* instanceContext, int createIfMissing,
                 int mode, int runFlags, TKTLErrorsList* errors) {
  if (uiIsSilent()) return 0;
  // name may be pointed into this buffer, so it has to live as long as the whole call.
  char module[kToolsPathMax];
  if (name && hostFindMacro(name, ".mac", module, sizeof module)) name = module;
  // One call serves both kinds of editor. It captures by reference and so sees the name already
  // replaced by the module's path.
  const auto run = [&](TKTLEditor* editor) {
    return editor->runEx(name, callerArg, output, instance, callbackA, callbackB, instanceContext,
                         createIfMissing, mode, runFlags, errors);
  };
  if (graphical) {
    if (TKTLEditor* editor = editorGraphicalSeams.get()) {
      editorGraphicalSeams.managerStart(1);
      const int result = run(editor);
      // The editor goes before the manager stops, the same order as in the console branch below.
      editorGraphicalSeams.release(editor);
      editorGraphicalSeams.managerStop();
      return result;
    }
    msgBoxf(1, kNoEditor.data(), name ? name : "");
  }
  // Server mode gets here both with the flag off and after a graphical editor could not be had.
  if (appServerMode()) return -1;
  auto editor = std::make_unique<TKTLConEditor>();
  editorGraphicalSeams.managerStart(0);
  const int result = run(editor.get());
  // Without this explicit reset the editor would be destroyed at the return, after the manager had
  // stopped.
  editor.reset();
  editorGraphicalSeams.managerStop();
  return result;
}

int editorOpenErrors(const char* name, void* callerArg, const char* output, void* callbackA,
                     void* callbackB, int32_t* instanceContext, int createIfMissing, int mode,
                     int runFlags) {
  TKTLErrorsList errors;
  return editorOpenEx(name, callerArg, output, "Default", callbackA, callbackB, instanceContext,
                      createIfMissing, mode, runFlags, &errors);
}

int editorRunFile(int flags, int32_t, const char* file) {
  if (uiIsSilent()) return 0;
  const bool view = flags & kEditorRunView;
  const int mode = view ? 0 : kEditorModeEditable;
  if (edExternalEdit(file, nullptr, mode) == 0) return 0;
  if (appServerMode()) return -1;
  TKTLConEditor editor;
  return editor.run(file, file, 0, mode);
}

int editorViewFileMode(const char* file, int32_t position, int flags) {
  // The other flag bits pass through: 0x01 becomes 0x11, and editorRunFile then picks mode 0.
  return editorRunFile(flags | kEditorRunView, position, file);
}
