// Numeric96_t values from and to text and streams.
#include <istream>
#include <ostream>

#include "numeric/numeric96.h"
#include "numeric/numericbridge.h"

void numericParse(Numeric96_t* out, const char* text) { numericFromEngine(n96Parse(text), out); }

std::istream& numericRead(std::istream& in, Numeric96_t* out) {
  N96Value v;
  n96Read(in, &v);
  // Assigns out whatever state the read left the stream in.
  numericFromEngine(v, out);
  return in;
}

std::string numericToString(const Numeric96_t* v) { return n96Text(numericToEngine(*v)); }

std::ostream& numericWrite(std::ostream& out, const Numeric96_t* v) {
  // Inserting one finished string makes a width set on the stream pad the whole number.
  return out << numericToString(v);
}
