// The recordset's trace lines, through the test double of the trace library
// beside the test program: every move with its result, every field read
// with its value, and the channels held only while a recordset exists.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ktdclient.h"
#include "kttest.h"
#include "odbcplain.h"

namespace {

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RecordsetTrace, TracesMovesAndFieldValuesWhileARecordsetExists) {
  kttest::TempDir dir;
  const std::string log = dir.file("trace.log");
  kttest::ScopedEnv logFile("KTTRACE_DOUBLE_LOG", log.c_str());
  kttest::ScopedEnv analise("KTTRACE_DOUBLE_ANALISE", "1");
  kttest::ScopedEnv exeDir("KTEXEDIR", kttest::testBinDir().c_str());
  // Held open by the test, so that the switch below outlives every channel.
  void* library = dlopen((kttest::testBinDir() + "/libkttrace.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  reinterpret_cast<void (*)(unsigned char)>(dlsym(library, "EnableTrace"))(1);

  const std::string connString = kttest::sqliteConnString(dir);
  kttest::OdbcPlain plain(connString);
  plain.exec("create table fmt_names (t_id integer, t_name varchar(20))");
  plain.exec("insert into fmt_names values (12, 'acct')");
  CKtdEnvironment env("odbcgate", "odbcgate.dll");
  env.open();
  CKtdConnection con;
  con.setEnvironment(&env);
  con.setCustomConString(connString.c_str());
  con.open();
  {
    CKtdCommand cmd(con, "select t_id, t_name from fmt_names");
    CKtdRecordset rs(cmd);
    EXPECT_NE(CKtdRecordset::GetODBCTraceHandle(), nullptr);
    EXPECT_NE(CKtdRecordset::GetMODBCTraceHandle(), nullptr);
    EXPECT_TRUE(CKtdRecordset::IsEnableTrace());
    ASSERT_TRUE(rs.moveNext());
    rs.getFld(0);
    rs.getFld("t_name");
    EXPECT_THROW(rs.getFld(5), XKtdError);
    EXPECT_THROW(rs.getFld("absent"), XKtdError);
    EXPECT_FALSE(rs.moveNext());
  }
  EXPECT_EQ(CKtdRecordset::GetODBCTraceHandle(), nullptr);
  EXPECT_FALSE(CKtdRecordset::IsEnableTrace());
  const std::string text = kttest::readFile(log);
  EXPECT_NE(text.find("trace KTDODBC|KtdRSet|"), std::string::npos) << text;
  for (const char* want :
       {"|SQL|MoveNext|2|Result= 0 [3]", "|SQL|MoveNext|2|Result= 256 [256]",
        "|SQL|GetFld(0)|3|Value = 12", "|SQL|GetFld('t_name')|3|Value = 'acct'",
        "|SQL|GetFld(5)|3|Value = Error", "|SQL|GetFld('absent')|3|Value = Error"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The recordset's channels are gone; the driver module still holds its own.
  EXPECT_EQ(count(text, "TraceRelease KTDODBC"), 1) << text;
  EXPECT_EQ(count(text, "TraceRelease MultIns"), 1) << text;
  // The next recordset opens them again.
  {
    CKtdCommand cmd(con, "select t_id from fmt_names");
    CKtdRecordset rs(cmd);
    EXPECT_NE(CKtdRecordset::GetODBCTraceHandle(), nullptr);
  }
  con.close();
  dlclose(library);
}

}  // namespace
