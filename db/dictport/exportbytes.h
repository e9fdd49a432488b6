// The bytes of an exported file, made in one pass over the whole document:
// the OEM text encoded exactly as the text file writes it in the file
// encoding of the code-page option (the byte-order mark of the UTF
// encodings first; every line end, CR, LF, CR LF or LF CR, as CR LF).  The
// text ends at its first NUL, as the text file's "%s" takes it.  Each byte
// is converted as the text file converts a single character, through a
// table the encoder makes once for all the files of a run, so the result is
// byte for byte what the text file would have written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CExportEncoder {
 public:
  explicit CExportEncoder(int cpOption);
  int cpOption() const { return cpOption_; }
  // False when a character has no form in the encoding; bytes then holds
  // what the text file would have written before it stopped.
  bool encode(std::string_view oemText, std::string& bytes) const;

  // One character in the file encoding.
  struct Form {
    char bytes[4];
    uint8_t size = 0;
    bool ok = false;
  };

 private:
  int cpOption_;
  std::string_view mark_;
  std::array<Form, 256> chars_;
  Form lineEnd_;  // CR LF, whatever the text's line end
};
