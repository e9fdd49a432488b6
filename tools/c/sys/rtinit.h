// Static initialisation of the runtime: the process-wide defaults every
// later call relies on, set before main and released at exit.
//
// The program (dictport) runs rtProgramStart from one initialiser object in
// its main translation unit (TRuntimeInit); each step that owns something
// registers its exit step with atexit at once, so exit steps run in the
// reverse order of the steps, interleaved with the destructors of other
// static objects as their registration was.  The last step is the start
// block: a reference on the code-page binding, the lock table, the thread
// slot, references on the record-access status blocks, open-file list lock
// and call lock, the request settings from "ktreq.ini", the memory
// database's trace channel "MdbOp" and the random seed;
// its exit step releases them in the reverse order.
//
// Before the start block come a first reference on the code-page binding,
// the application parameters and the default decimal handlers.
//
// Each shared library that carries the runtime runs only the library steps,
// from a constructor and a destructor of its own (rtLibraryStart and
// rtLibraryEnd): one reference on its own code-page binding, released when
// it is unloaded, and its own default decimal handlers.  The registries, locks, thread slot and
// request settings exist only in the program.
#pragma once

void rtProgramStart();
void rtLibraryStart();
void rtLibraryEnd();

class TRuntimeInit {
 public:
  TRuntimeInit() { rtProgramStart(); }
  TRuntimeInit(const TRuntimeInit&) = delete;
  TRuntimeInit& operator=(const TRuntimeInit&) = delete;
};
