// The script class "TDirList": the file list of the terminal file
// services (data/files/tdirlist.h) as a native class of the interpreter.
// Every member is a method reading its arguments from the call: Sort (key,
// folders first), List (mask, what, option), Copy (mask, option, target,
// move, progress, share), Remove (mask), Name, Size, SizeEx, Ftime, Fdate,
// IsDir, IsDel, IsCopy (index; no result out of range), Count (); creating
// it with arguments lists as List does.  A mask of 260 characters or more
// is runtime error 42 with the list's text.
#pragma once

// Registers the class with the interpreter (once; again is harmless).
void hostDirListRegister();
