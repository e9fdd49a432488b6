// The editor objects: TKTLEditor, through which a caller edits or views a
// file, and TKTLConEditor, the console editor: a frame panel with one or
// two panes around the front end (edfront.h), its command keys, the
// settings file "ktedit.ini" read by every run, and the tags file rebuilt
// after each save.
//
// Run protocol: message 5011 goes to the handler registry with the record
// {1, file, output, second name, mode} and the result slot as data; a
// handler answering 1 stands for the run and its result is the answer.
// Otherwise the registry drops codes 5000-9999 while the editor runs, and
// message 5012 then goes out with the result, which a handler answering 1
// may replace.
//
// "ktedit.ini" (keys in any case): HIGHLIGHT (n/N: no syntax colours),
// TAGS, HISTORY, SCRAP, BOOKMARK, FORMFILE (file names, kept whole),
// TABSIZE (a number of 1 or more; anything else leaves the step), TABTOSPACE
// and INDENT (y/Y switch on; other values leave the setting), BUILDTAGS and
// WINCLIP (y/Y on, else off), EXTENSIONPATH.
//
// The tags file is rebuilt after a save of a script file while build-tags
// is on and a tags file is named: the old file becomes "<name>.bak" (".bak"
// replacing the extension), the extractor writes the saved file's tags,
// then every old line whose file field is not exactly the saved file's path
// follows, whole.  Without an extractor, or when the file cannot be moved
// or made, the status says "Ошибка обновления тэгов" and the old lines are
// kept.
#pragma once

#include <cstdint>
#include <string>

#include "edit/front/edfront.h"
#include "edit/front/errlist.h"

// The record of message 5011.
struct EditorRunRecord {
  int32_t kind;  // 1
  const char* file;
  const char* output;
  const char* secondName;
  int32_t mode;
};

inline constexpr int32_t kMsgEditorRun = 5011;
inline constexpr int32_t kMsgEditorDone = 5012;
inline constexpr int kEditorModeEditable = 0x01;
inline constexpr int kEditorModeCreate = 0x10;

class TKTLEditor {
 public:
  TKTLEditor();
  virtual ~TKTLEditor();
  TKTLEditor(const TKTLEditor&) = delete;
  TKTLEditor& operator=(const TKTLEditor&) = delete;

  // Edits (mode bit 0) or views the file (null: the first error); answers
  // the editor's result.
  int run(const char* file, const char* secondName, int createIfMissing, int mode);
  // The same with the script host's context: the caller's argument and the
  // two host callbacks passed through, the output file given (null: the
  // per-user file named after the module), the instance ("Default" when
  // null) and its context record (its second word the result word), the
  // run flags and the errors list.  The host's debug-break switch is on
  // for the run.
  int runEx(const char* file, void* callerArg, const char* outputGiven, const char* instance,
            void* callbackA, void* callbackB, int32_t* instanceContext, int createIfMissing,
            int mode, int runFlags, TKTLErrorsList* errors);
  void setHostContext(const char* instance, void* callbackA, void* callbackB,
                      int32_t* instanceContext, TKTLErrorsList* errors);
  // The errors list walked by Alt+F3 and Alt+F4 (borrowed; null: none).
  void setErrors(TKTLErrorsList* errors) { errors_ = errors; }
  // Without a script host nothing is compiled or run: 2, nothing to show.
  virtual int compile();
  virtual int execute(int runFlag);
  virtual int editLoop() = 0;
  virtual const char* currentFileName() = 0;

 protected:
  std::string module();
  void prepareOutput(const std::string& module);
  int hostCall(bool run, int runFlag);
  int announce(const char* output);

  const char* fileName_ = nullptr;
  const char* secondName_ = nullptr;
  int createIfMissing_ = 0;
  int mode_ = 0;
  int editable_ = 0;
  uint8_t errorsPresent_ = 1;
  TKTLErrorsList* errors_ = nullptr;
  void* callerArg_ = nullptr;
  const char* outputGiven_ = nullptr;
  std::string instance_ = "Default";
  void* callbackA_ = nullptr;
  void* callbackB_ = nullptr;
  int32_t* instanceContext_ = nullptr;
  int runFlags_ = 0;
  std::string mainFile_;
  std::string outputFile_;
};

class TKTLConEditor : public TKTLEditor {
 public:
  int editLoop() override;
  const char* currentFileName() override;
  // The command handler: may replace the key (0: consumed).
  virtual void command(int* key);

  // What "ktedit.ini" set in this object.
  int tabStep() const { return tabStep_; }
  bool tabToSpaces() const { return tabToSpaces_; }
  bool autoIndent() const { return autoIndent_; }
  bool highlight() const { return highlight_; }
  const std::string& extensionPath() const { return extensionPath_; }

  // The console notify entry of the panes.
  static int notify(EditWindow* w, int code, const void* arg);

 private:
  friend int conEditIniKey(const char* key, const char* value, void* user);
  EditWindow* newPane(EditWindow* over);
  void setupPane(EditWindow* w);
  void switchPane(bool right);
  void closeOtherPane();
  void gotoTag(const char* name);
  void languageHelp();
  void openInPane(const char* name);
  bool saveAll();
  void reloadAll();
  void sign(bool verify);
  void afterRun(int result, bool run);
  int runDeactivated(bool run, int runFlag);
  void viewFile(const char* name);
  void rebuildTags(EditWindow* w);

  std::string work_;
  EditorFrame frame_{};
  int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  int32_t paneFlag_ = 0;
  bool highlight_ = true;
  bool reserveRow_ = false;
  bool tabToSpaces_ = false;
  int32_t tabStep_ = 7;
  bool autoIndent_ = false;
  std::string extensionPath_;
};

// Shows the file in a console editor run in view mode; answers its result.
// No flag changes the view here.
int editorViewFile(const char* file, int flags);

// The signing procedure: signs (verify 0) or verifies (1) the file.
typedef void (*EditorSignProc)(int verify, const char* file);
// Installs the signing procedure (null: none); answers the one before.
EditorSignProc edSetSignProc(EditorSignProc proc);

// Process-wide settings of the console editor.
struct EditorSettings {
  std::string tags, history, scrap, bookmark, formFile;
  bool buildTags = true;
  bool winClip = false;
  EditorSignProc signProc = nullptr;
};
EditorSettings& editorSettings();

// Reads "ktedit.ini" into the object and the process-wide settings.
void conEditReadIni(TKTLConEditor* editor);
