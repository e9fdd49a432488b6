// The global editor: the one remote editor a server-mode application
// shares, with its own errors list, the instance "Default" and a run
// procedure the application may install.
//
// globalEditorGet makes it on first use, only in server mode; a failure
// says "Ошибка при загрузке редактора"; the first success adds an exit
// procedure that frees it.  globalEditorShow (file, errors): with a file
// loadFile, and operation 11 (show) when that fails; with a non-empty
// errors list its entries replace the editor's (removeErrors first when
// it held some), sendErrors, and show when that fails; else show; then the
// edit manager is started once for the editor (markClosed stops it).
// globalEditorCommand (kind, parameter, flags): 1 loadFile (parameter, not
// flags bit 0), 2 saveAll, 3 reloadAll; -1 without a global editor, else 0.
//
// Its runs (globalRun, kinds 1 and 4 edit runs, 2 step, 3 compile) build a
// GlobalRunRecord and clear the errors; a run procedure answering 0 did
// the run (its errors, when any, are sent).  Otherwise the record's
// instance, output file, parameter and errors go into the object and the
// kind runs as a graphical editor's run would; other kinds answer kind - 1.
#pragma once

#include <cstdint>
#include <string>

#include "edit/remote/wineditor.h"

struct GlobalRunRecord {
  int32_t kind;
  std::string output;      // the editor's output file
  std::string module;      // the main file, else the current file
  std::string instance;    // "Default"
  std::string userOutput;  // the per-user output file named after the module
  int32_t* hostInstance;   // the host's context record of the instance
  void* parameter;
  TKTLErrorsList* errors;
};
typedef int (*GlobalRunProc)(GlobalRunRecord* record, void* user);

class TKTLGlobalEditor : public TKTLRemoteEditor {
 public:
  TKTLGlobalEditor();
  int editRun(int flag) override { return globalRun(flag ? 4 : 1); }
  int stepRun() override { return globalRun(2); }
  int compileRun() override { return globalRun(3); }
  void markClosed() override;
  virtual int globalRun(int kind);

  TKTLErrorsList& errors() { return ownErrors_; }
  void setRunProc(GlobalRunProc proc, void* user) {
    runProc_ = proc;
    runUser_ = user;
  }
  void setOutput(const char* output) { output_ = output ? output : ""; }
  bool startManager();

 private:
  TKTLErrorsList ownErrors_;
  std::string output_;
  GlobalRunProc runProc_ = nullptr;
  void* runUser_ = nullptr;
  bool managed_ = false;
};

TKTLGlobalEditor* globalEditorGet();
// The global editor when one exists (none is made).
TKTLGlobalEditor* globalEditorFind();
void globalEditorFree();
bool globalEditorShow(const char* file, TKTLErrorsList* errors);
int globalEditorCommand(int kind, const char* parameter, int flags);
void globalEditorSetRunProc(GlobalRunProc proc, void* user);
