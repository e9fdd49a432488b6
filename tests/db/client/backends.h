// The databases the end-to-end tests of the client run on, as a test
// parameter: a fresh SQLite file, or a fresh PostgreSQL database on the
// test server (skipped without one), with a plain ODBC connection to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kttest.h"
#include "odbcplain.h"

enum class Backend { sqlite, postgres };

class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Makes the database; the caller returns when the test was skipped.
  void openDatabase(const std::string& pgTag) {
    if (GetParam() == Backend::postgres) {
      KT_REQUIRE_PG();
      pg_ = std::make_unique<kttest::PgDatabase>(pgTag);
      connString_ = pg_->connString();
    } else {
      connString_ = kttest::sqliteConnString(dir_);
    }
    plain_ = std::make_unique<kttest::OdbcPlain>(connString_);
  }

  kttest::TempDir dir_;
  std::unique_ptr<kttest::PgDatabase> pg_;
  std::string connString_;
  std::unique_ptr<kttest::OdbcPlain> plain_;
};

#define KT_INSTANTIATE_BACKENDS(suite)                                        \
  INSTANTIATE_TEST_SUITE_P(                                                   \
      Backends, suite, ::testing::Values(Backend::sqlite, Backend::postgres), \
      [](const auto& info) { return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL"; })
