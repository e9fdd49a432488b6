// Expectations on the client library's exception.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "ktdclient.h"

// The XKtdError that call throws; a test failure when it throws none.
template <class Call>
std::optional<XKtdError> ktdErrorOf(Call call) {
  try {
    call();
  } catch (const XKtdError& e) {
    return e;
  }
  ADD_FAILURE() << "no XKtdError thrown";
  return std::nullopt;
}

// Runs the statement and expects an XKtdError with that message and source.
#define EXPECT_KTD_ERROR(statement, text, source)                   \
  do {                                                              \
    auto error = ktdErrorOf([&] { statement; });                    \
    if (!error) break;                                              \
    EXPECT_STREQ(error->what(), text) << #statement;                \
    EXPECT_EQ(error->GetSource(), XKtdError::source) << #statement; \
  } while (0)
