// The process side of the back ends: the signals they take and the
// terminal given back from a signal handler.
//
// While a console (terminal or headless) is attached, SIGINT, SIGHUP,
// SIGTERM, SIGTSTP, SIGCONT and SIGWINCH are blocked in the thread that
// attached it (and so in every thread it starts later; a thread started
// before gets a handler that hands the signal on) and taken by one
// `sigwait` thread, which gives each to the attached console
// (ConTermSignalTarget).  Child processes start with the mask the process
// had before the attach.  When the console leaves a signal alone, the
// thread gives the first three their default end and stops the process
// for SIGTSTP.
//
// One console is attached at a time (a new one takes the place of the
// last).  When the attached one detaches, the process is given back as the
// attach found it, so a host that lends its process to a library's dialog
// gets its own signal handling back: the handlers of the taken and the
// fatal signals are put back (where nobody replaced them since), the
// signal thread ends, a signal it took meanwhile is raised again for the
// host, and the attaching thread, when it is the one that detaches, lets
// the signals through again that it let through before.  The next attach
// starts over.
// conTermPostSignal is the control channel's share: SIGINT posts
// Ctrl-Break, SIGHUP close, SIGTERM shutdown; false for other signals.
//
// The restore record: while the terminal is in the port's mode, the
// descriptors and the terminal settings found at open are armed here, and
// conTermEmergencyRestore gives the terminal back with async-signal-safe
// calls only (write, tcsetattr), once.  Fatal signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ)
// get a handler that first lets the handler before it (the fault guard's
// translation into an exception) have the signal; when that returns, or
// there was none, the terminal is restored and the signal ends the process
// as it would have.  Process exit restores an armed terminal too.
#pragma once

#include <termios.h>

#include "console/conbackend.h"

class ConTermSignalTarget {
 public:
  virtual ~ConTermSignalTarget() = default;
  // On the signal thread; the attach lock is held.  False leaves the
  // signal its default end.
  virtual bool onSignal(int sig) = 0;
};

bool conTermPostSignal(ConsoleBackend& console, int sig);

// Starts the thread and installs the handlers unless a console is
// attached already.
void conTermSignalsAttach(ConTermSignalTarget* target);
// After it returns, target gets no more signals; when target was the
// attached console, the process is as the attach found it.
void conTermSignalsDetach(ConTermSignalTarget* target);

// Arms the record: out is where the leave sequence goes, tty the
// descriptor of the settings (-1 when there are none to restore).
void conTermArmRestore(int out, int tty, const termios& found);
void conTermDisarmRestore();
void conTermEmergencyRestore();
