// The handlers a console application installs at its start.
//
// The fatal hook (kind, code, message) traces the fault and, unless quiet,
// shows "Exception Handler|<message> (code <kind>, native code <code>)|
// Abnormal program termination"; the terminate handler shows "Terminate
// Handler|Abnormal program termination" the first time only.  Both then
// end the program through appExit (-1, 0): exit code 3.  C++20 has no
// unexpected handler.  Of the decimal errors an inexact result is ignored;
// an overflow or a division by zero is traced with its operands
// ("<a> <operation> <b>") and a copy of the error is thrown.
#pragma once

void appStartHandlers();
// Sets the quiet flag of the fatal hook; answers the one before.
bool fatalSetQuiet(bool quiet);
