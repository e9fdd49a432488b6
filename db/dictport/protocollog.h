// The converter's protocol: one process-wide text file, "protocol.out"
// beside the XML output, one line per event: the local time as
// "%H:%M:%S %d-%m-%Y", a blank, the text, CR LF.  The program's texts are
// OEM and so is the file: bytes pass unchanged.  Lines that report a
// failure begin with "*** ERROR".  Writing while no file is open, and a
// failed open, throw std::runtime_error with the protocol's own message.
// A formatted line longer than 1023 bytes is cut there.  Line ends inside a
// text become continuation lines, each stamped and indented by four blanks.
// Every run makes its protocol as a new file that replaces the name.  A
// line that cannot be written (a full disk) is remembered, and so are the
// lines after it: the run ends with that as its error.
#pragma once

#include <cstdio>
#include <string>

// The protocol's path: in directory mode inside the XML directory, else
// beside the XML file (the current directory when the path has none).
std::string protocolPathFor(const std::string& xmlPath, const std::string& fileName,
                            bool directoryMode);

class ProtocolLog {
 public:
  static void open(const std::string& path);
  static void close();
  static bool isOpen();
  // Some line of the protocol now open (or last closed) was not written.
  static bool failed();
  static void writeLine(const char* text);
  static void writeText(const std::string& text) { writeLine(text.c_str()); }
  static void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void tableStarted(const std::string& table);
  static void tableDone(const std::string& table);
  static void tableFailed(const std::string& table, const std::string& message);
};
