// The protocol file "parmsync.log" of a run: made anew in the work folder as
// a new file renamed over the name (osfile.h), so a link of that name is
// replaced, never written through; a FIFO, device or folder of that name
// fails the open.  Written in CP1251 as bytes, lines ending in LF.  While
// it is closed every write is dropped, so the database layer can report
// into it whether or not a run has opened it.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kProtocolFileName[] = "parmsync.log";

// The folder joined with the name: a leading '/' of the name is dropped, a
// '/' is added to a folder that does not end in one.
std::string JoinPath(const std::string& folder, const std::string& name);

bool OpenProtocol(const std::string& path);
void CloseProtocol();
bool ProtocolIsOpen();

void ProtocolWrite(std::string_view bytes);
// The bytes and a line break.
void ProtocolLine(std::string_view bytes = {});
void ProtocolFlush();

// printf into a string; the updater's row formats are built at run time.
std::string FormatText(const char* format, ...);
