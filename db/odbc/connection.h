// KTDConnectionO: one database connection behind "IKTCon".  It connects
// through the driver manager with a data source or a full connection string,
// recognises the driver behind it (Oracle gets its session settings and
// character-set probes), runs transactions, answers attributes and table
// tests, and lets another thread cancel the statement now executing.
//
// Two locks make the cancel safe: execLock lets one statement execute at a
// time (held by SetExecuting from before the ODBC execute call until after
// it), guardLock protects the executing statement that Cancel reads.  No
// thread waits for execLock while it holds guardLock.
#pragma once

#include <sql.h>

#include <mutex>
#include <string_view>
#include <vector>

#include "handles.h"

class KTDEnvironmentO;
class SecretText;

class KTDConnectionO : public KTDConBase {
 public:
  explicit KTDConnectionO(KTDEnvironmentO* env);
  ~KTDConnectionO() override;

  void Connect(int32_t count, tagKTDPROPERTY* props) override;
  void BeginTrans() override;
  void CommitTrans() override;
  void RollbackTrans() override;
  void SetAttribute(int32_t id, int32_t type, void* value) override;
  void GetAttribute(int32_t id, int32_t type, void* out) override;
  void TestTable(const char* name, int32_t* found) override;
  void Cancel() override;
  KTDCmdBase* CreateCommand() override;
  int32_t ReportError(KTDErrBase* err) override;

  // With a statement: waits for execLock and keeps it, then records the
  // statement.  With null: forgets the statement and releases execLock.
  void SetExecuting(SQLHSTMT stmt);

  // True when the Oracle ODBC driver version text is at least 9.2.6.
  static bool CheckDriverVersion(std::string_view version);

  SQLHDBC hdbc() const { return hdbc_; }
  bool isJet() const { return isJet_; }
  bool isW3() const { return isW3_; }
  bool isOracle() const { return isOracle_; }
  bool isSqlServer() const { return isSqlServer_; }
  bool hasWideChar() const { return hasWideChar_; }
  bool oemClient() const { return oemClient_; }
  bool utf8Server() const { return utf8Server_; }

 private:
  static constexpr const char* kSource = "KTDConnectionO";
  struct Texts;

  void applyProperty(tagKTDPROPERTY& prop, Texts& texts);
  void takeText(tagKTDPROPERTY& prop, SecretText& text);
  void reportInvalid(KTDErrKind kind, int line);
  void connectDriver(Texts& texts);
  void identifyDriver();
  void prepareOracleSession();
  void probeOracleClientCharset();
  void DetectUtf8();
  bool autocommitOn();
  void endTransaction(SQLSMALLINT completion);

  SQLHDBC hdbc_ = nullptr;
  bool connected_ = false;
  bool isJet_ = false;
  bool isW3_ = false;
  bool isOracle_ = false;
  bool isSqlServer_ = false;
  bool hasWideChar_ = false;
  bool oemClient_ = false;
  bool utf8Server_ = false;
  SQLHSTMT internalStmt_ = nullptr;
  std::mutex execLock_;
  std::mutex guardLock_;
  SQLHSTMT executing_ = nullptr;
  // Diagnostics of a failed transaction end, kept across the rollback that
  // follows it until the error is reported.
  std::vector<KTDErrBase> pendingDiag_;
};
