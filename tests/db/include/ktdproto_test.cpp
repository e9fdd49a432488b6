// The protocol header on its own: its value codes keep the properties that
// the client and the modules test them by.
#include "ktdproto.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

constexpr uint32_t kValueTypes[] = {
    KTDBYTE,   KTDSHORT,     KTDLONG,    KTDFLOAT, KTDDOUBLE,    KTDLPSTR,  KTDBINARY, KTDDECIMAL,
    KTDBIT,    KTDBYTES8192, KTDDATE,    KTDTIME,  KTDTIMESTAMP, KTDLPWSTR, KTDBLOB,   KTDCHAR,
    KTDUSHORT, KTDULONG,     KTDNUMERIC, KTDCLOB,  KTDBIGINT,    KTDUBIGINT};

TEST(KtdProtoTest, ValueTypesAreDistinctBitsClearOfBindingFlags) {
  const uint32_t flags = KTDBIND_COLUMN | KTDBIND_REBIND | KTDBIND_NATIONAL | KTDPROPTYPE_HANDLE;
  uint32_t seen = 0;
  for (uint32_t type : kValueTypes) {
    EXPECT_EQ(std::popcount(type), 1) << std::hex << type;
    EXPECT_EQ(type & seen, 0u) << std::hex << type;
    EXPECT_EQ(type & flags, 0u) << std::hex << type;
    seen |= type;
  }
}

// A create slot succeeded when one of the two low bits is set; every failure
// code and every code with a meaning of its own must keep both clear.
TEST(KtdProtoTest, OnlySuccessCodesCarryTheLowBits) {
  EXPECT_NE(KTD_RC_SUCCESS & 3, 0);
  for (int32_t code : {KTD_RC_FALSE, KTD_RC_NOT_AVAILABLE, KTD_RC_INVALID_PARAMS, KTD_RC_NO_DATA,
                       KTD_RC_LOCK_FAILED, KTD_RC_CONVERSION})
    EXPECT_EQ(code & 3, 0) << code;
}

}  // namespace
