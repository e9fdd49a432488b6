// The order of memory records: one field, and one key over its segments.
#pragma once

#include "mdb/mdb.h"

int mdbCompareField(const MdbField& field, const unsigned char* a, const unsigned char* b);
int mdbCompareKey(const MdbTemplate* t, const MdbKey* key, const unsigned char* a,
                  const unsigned char* b);
