// Opening a file in an editor: the graphical editor when the program runs
// as an application server and asked for it, else the console editor.
//
// editorSetGraphical (flag): in server mode sets the graphical-editor flag
// and answers the one before; otherwise 0 (the flag stays off).
// editorOpenEx (name, then TKTLEditor::runEx's ten parameters): 0 while
// screen output is off.  A name the script host finds as a module
// (hostFindMacro, ".mac") becomes the module's full name.  With the flag
// set the graphical editor is asked for; when there is none the message
// "Невозможно загрузить редактор для\n<name>" shows and the console editor
// runs.  In server mode the console editor cannot run: -1.  Otherwise the
// editor's result.
// editorOpenErrors: editorOpenEx with the instance "Default" and a fresh
// errors list, freed afterwards.
// editorRunFile (flags, position, file): the console editor for a file, in
// view mode with flag 0x10 (the place comes from the editor's own history);
// 0 while screen output is off or when the external-edit hook took the
// file; -1 in server mode; else the editor's result.  editorViewFileMode
// adds 0x10.
//
// EditorGraphicalSeams: the graphical editor and the edit manager around a
// run; by default a remote editor (none without a terminal or editor
// library) and the edit manager, graphical mode taking the run menu.
#pragma once

#include <cstdint>

class TKTLEditor;
class TKTLErrorsList;

struct EditorGraphicalSeams {
  TKTLEditor* (*get)();  // null: none can be loaded
  void (*release)(TKTLEditor* editor);
  void (*managerStart)(int graphical);
  void (*managerStop)();
};
extern EditorGraphicalSeams editorGraphicalSeams;

inline constexpr int kEditorRunView = 0x10;

int editorSetGraphical(int flag);
int editorOpenEx(const char* name, void* callerArg, const char* output, const char* instance,
                 void* callbackA, void* callbackB, int32_t* instanceContext, int createIfMissing,
                 int mode, int runFlags, TKTLErrorsList* errors);
int editorOpenErrors(const char* name, void* callerArg, const char* output, void* callbackA,
                     void* callbackB, int32_t* instanceContext, int createIfMissing, int mode,
                     int runFlags);
int editorRunFile(int flags, int32_t position, const char* file);
int editorViewFileMode(const char* file, int32_t position, int flags);
