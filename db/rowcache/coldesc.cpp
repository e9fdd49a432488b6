/*
 * Gives the slot width of a value type: scalars have a fixed one, text, binary and large-object
 * types hand back declaredSize as it stands, even zero or negative, and unlisted types give 0.
 */
#include "coldesc.h"

int32_t ktdTypeSize(uint32_t type, int32_t declaredSize) {
  switch (type) {
    case KTDBYTE:
    case KTDBIT:
    case KTDCHAR:
      return 1;
    case KTDSHORT:
    case KTDUSHORT:
      return 2;
    case KTDLONG:
    case KTDFLOAT:
    case KTDDATE:
    case KTDTIME:
    case KTDULONG:
    case KTDWORD4:
      return 4;
    case KTDDOUBLE:
    case KTDDECIMAL:
    case KTDTIMESTAMP:
    case KTDBIGINT:
    case KTDUBIGINT:
      return 8;
    case KTDNUMERIC:
      return 16;
    case KTDLPSTR:
    case KTDBINARY:
    case KTDLPWSTR:
    case KTDBLOB:
    case KTDCLOB:
      return declaredSize;
    default:
      return 0;
  }
}
