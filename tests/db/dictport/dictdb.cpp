/*
 * Builds a dictionary database for a test and turns its contents into text. The constructor first
 * settles the connection string, creating a PostgreSQL database if that backend is asked for, then
 * opens the ODBC connection and runs the matching DDL file through it. Dumps go through that same
 * connection, so two of them can be compared as strings.
 */
#include "dictdb.h"

#include <sstream>

std::string dictBackendName(DictBackend backend) {
  return backend == DictBackend::sqlite ? "SQLite" : "PostgreSQL";
}

void loadDictionaryDdl(kttest::OdbcPlain& db, const std::string& file) {
  std::istringstream in(kttest::readFile(std::string(KT_DDL_DIR) + "/" + file));
  std::string line, statement;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    // getline drops the line end, and it is put back so that words on neighbouring lines don't run
    // together.
    statement += line + "\n";
    // Text after the last ';' in the file is never executed.
    if (line.find(';') != std::string::npos) {
      db.exec(statement);
      statement.clear();
    }
  }
}

DictDb::DictDb(DictBackend backend, const kttest::TempDir& dir, const std::string& tag) {
  if (backend == DictBackend::postgres) {
    pg_ = std::make_unique<kttest::PgDatabase>(tag);
    conn_ = pg_->connString();
  } else {
    conn_ = kttest::sqliteConnString(dir, tag + ".db");
  }
  plain_ = std::make_unique<kttest::OdbcPlain>(conn_);
  loadDictionaryDdl(*plain_,
                    backend == DictBackend::sqlite ? "fmt_sqlite.sql" : "fmt_postgresql.sql");
}

std::string DictDb::dump() {
  std::string text;
  for (const char* sql : {
           "select * from fmt_names order by t_id",
           "select * from fmt_fields order by t_id",
           "select * from fmt_keys order by t_fmtid, t_keynum, t_segnum",
       }) {
    text += std::string(sql) + "\n";
    for (const auto& row : plain_->query(sql)) {
      for (const std::string& value : row) text += value + "|";
      text += "\n";
    }
  }
  return text;
}
