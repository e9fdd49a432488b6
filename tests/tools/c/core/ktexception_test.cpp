/*
 * Checks that the exception holds at most 255 characters of its message, puts a fixed text in
 * place of a null one, and keeps its text through copying and through a catch by base reference.
 */
#include "core/ktexception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KTException, MessageIsCutTo255Characters) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"short", "short"},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(256, 'b'), std::string(255, 'b')},
      {std::string(1000, 'c'), std::string(255, 'c')},
  };
  for (const auto& c : cases) EXPECT_EQ(KTException(c.in.c_str()).what(), c.want);
}

TEST(KTException, NullTextAndCopies) {
  EXPECT_STREQ(KTException(nullptr).what(), "NULL exception");
  EXPECT_STREQ(KTException().what(), "NULL exception");
  KTException a("first");
  KTException b(a);
  EXPECT_STREQ(b.what(), "first");
  // Going through a reference makes this a self-assignment that compilers do not warn about.
  KTException& self = a;
  a = self;
  EXPECT_STREQ(a.what(), "first");
}

TEST(KTException, CaughtByReferenceAsItsBase) {
  struct Derived : KTException {
    Derived() : KTException("derived") {}
  };
  try {
    throw Derived();
  } catch (const KTException& e) {
    EXPECT_STREQ(e.what(), "derived");
  }
}

}  // namespace
