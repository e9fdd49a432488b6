// The editor objects over the graphical editor library: TKTLWinEditor, the
// run of a graphical editor (a wait window while the library shows the
// file), and TKTLRemoteEditor, which drives one binding (sedlib.h) through
// remoteOp: a procedure 202 request to the terminal (sedrequest.h), or,
// when the terminal channel runs the library in this process
// (termDirectCallMode), sedOp itself.  Here no terminal is attached, so a
// remote editor is never created and callers use the console editor.
//
// editLoop: not created, or beginModal failing, answers -1.  Without a file
// the errors are sent when present; an existing file, or one to be made,
// is loaded (flag 0).  When that worked the wait loop runs: the wait
// window "Выполняется программа" (" ~Ctrl-Break~ - Прервать"), the object
// at the head of the break-check chain (the console port's key-returning
// idle step asks it while waiting; an ask inside an ask answers 0), keys
// given to keyFilter until it answers 1010 or a negative key.  endModal
// follows; 0 when something was shown, else -1.
//
// breakCheck: 1010 once the object is marked closed or the user confirmed
// Ctrl-Break, else the previous idle step's answer (0 without one).
// keyFilter: key 770 (a command of the operator menu) with modifiers 1
// loads the operator parameter's file, the inverted bit 0 of the
// parameter's number as the flag; 2 saves all, 3 reloads all; it answers
// 0; other keys pass unchanged.
//
// commandFilter, the command dispatcher of the graphical editors: 301
// editRun (0), 302 stepRun, 303 compileRun and 401 startDesigner, each
// answering 0; other codes are answered unchanged.
//
// editRun (flag): execute (flag); errors present are sent, else the result
// 4 prints the output file, 2 shows nothing and any other shows it in view
// mode.  stepRun: the same around execute (0) with the debugger stopping
// at the first statement.  compileRun: nothing at P-code modes 0 and 1;
// else compile, then the errors sent or, unless the result is 2, the
// output shown.  startDesigner: designerStart.
//
// A remote editor joins the process-wide list of remote editors (the first
// registers "EXTEDIT_ASYNC_TABLE", through which the terminal runs the
// bound object's operations), then sends operation 0 with flag 1 at P-code
// modes 0 and 1 and 4096 without a remote terminal; a failure leaves the
// list again (the last removing the table).  Its destruction leaves the
// list and sends operation 1.  sendErrors sends operation 9 for every
// entry of the errors list (line << 16 | column, the module's file, the
// code's error text and the message joined by one blank, OEM while the
// code-page mapper is bound), then operation 10.
//
// sedDispatch (binding, operation, text) runs an operation of the object
// bound to the binding: 1 editRun (0), 2 stepRun, 3 compileRun, 4 editRun
// (1), each with the text as the current file for the call; 10
// designerStart; 11 designerSend (text); 9999 markClosed; 0, or -1 when no
// object is bound or the operation is none of these.
#pragma once

#include <cstdint>
#include <string>

#include "edit/front/conedit.h"
#include "edit/remote/sedlib.h"

inline constexpr int kEdOpEditRun = 1, kEdOpStepRun = 2, kEdOpCompileRun = 3, kEdOpEditRunFlag = 4,
                     kEdOpDesignerStart = 10, kEdOpDesignerSend = 11, kEdOpMarkClosed = 9999;
inline constexpr int kEdBreakKey = 1010;

class TKTLWinEditor : public TKTLEditor {
 public:
  int editLoop() override;
  const char* currentFileName() override = 0;
  virtual bool beginModal() = 0;
  virtual bool endModal() = 0;
  virtual bool loadFile(const char* name, int flag) = 0;
  virtual bool saveAll() = 0;
  virtual bool reloadAll() = 0;
  virtual bool sendErrors() = 0;
  virtual int editRun(int flag);
  virtual int stepRun();
  virtual int compileRun();
  virtual bool startDesigner();
  virtual int breakCheck();
  virtual int keyFilter(int key);
  int commandFilter(int code);

  bool created() const { return created_; }

 protected:
  bool errorsToSend() const { return errorsPresent_ && errors_ && !errors_->empty(); }
  void waitLoop();
  void showOutput(int result, bool printable);

  int (*previousCheck_)() = nullptr;
  TKTLWinEditor* previousHead_ = nullptr;
  bool created_ = false;
  bool closed_ = false;
};

class TKTLRemoteEditor : public TKTLWinEditor {
 public:
  TKTLRemoteEditor();
  ~TKTLRemoteEditor() override;

  const char* currentFileName() override;
  bool beginModal() override;
  bool endModal() override;
  bool loadFile(const char* name, int flag) override;
  bool saveAll() override;
  bool reloadAll() override;
  bool sendErrors() override;
  virtual void markClosed() { closed_ = true; }
  virtual bool removeErrors();

  int32_t binding() const { return binding_; }
  // The current file's name as the caller knows it (null: ask the editor).
  void setCurrentName(const char* name) { currentName_ = name ? name : ""; }
  bool closed() const { return closed_; }
  // Shown again after the library closed it.
  void reopen() { closed_ = false; }

 protected:
  int32_t binding_ = kSedNoBinding;
  std::string currentName_;
  std::string askedName_;
};

// A new remote editor, or null when it could not be created.
TKTLRemoteEditor* remoteEditorNew();
// One operation on a binding; false when the request cannot be made or the
// reply is short or not 0.
bool remoteOp(int32_t binding, int op, int32_t argument, const char* text, const char* text2,
              SedAnswer* answer);
int sedDispatch(int32_t binding, int op, const char* text);
// The handler of "EXTEDIT_ASYNC_TABLE": a procedure 202 body; the text is
// made ANSI unless the operation is 11 or the program works in ANSI; the
// operation's answer goes into the 4-byte reply (-1 for a damaged body).
void sedAsyncRequest(int32_t requestCode, const void* body, std::size_t size, void* reply);
