// The names field and key types are shown by.
#include "btrv/dict/dictrec.h"

namespace {

// The position is the type number, so the null entries must stay: they keep BINARY at 24 and
// NUMERIC at 25.
const char* const kFieldTypes[] = {
    "INT    ", "LONG   ", "FLOAT  ", "FLOATG ", "DOUBLE ", "DOUBLEG", "MONEY  ",
    "STRING ", "SNR    ", "DATE   ", "TIME   ", "SHTM   ", "CHAR   ", "UCHAR  ",
    "MONEY  ", "MONEYR ", "MONEYR ", "LDOUBLE", "NUMSTR ", "DECIMAL", nullptr,
    nullptr,   nullptr,   nullptr,   "BINARY ", "NUMERIC",
};

// Indexed by DictKeyType; the nulls at 12, 13 and 16 to 18 keep UNBIN at 14 and CURRENCY at 19.
const char* const kKeyTypes[] = {
    "STRING",  "INTEGER", "FLOAT",  "DATE",    "TIME",    "DECIMAL",  "MONEY",
    "LOGICAL", "NUMERIC", "BFLOAT", "LSTRING", "ZSTRING", nullptr,    nullptr,
    "UNBIN",   "AUTOINC", nullptr,  nullptr,   nullptr,   "CURRENCY",
};

template <unsigned N>
const char* nameIn(const char* const (&names)[N], unsigned type) {
  // N comes from the array itself, so a longer table needs no change here. Numbers past the end
  // answer null, like the gaps.
  return type < N ? names[type] : nullptr;
}

}  // namespace

const char* dictFieldTypeName(unsigned type) { return nameIn(kFieldTypes, type); }
const char* dictKeyTypeName(unsigned type) { return nameIn(kKeyTypes, type); }
