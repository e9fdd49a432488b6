// KTDEnvironmentO: the module's environment behind "IKTEnv".  It holds the
// ODBC environment handle and the module's trace channels, and creates the
// connections.
#pragma once

#include <sql.h>

#include "handles.h"

class KTDEnvironmentO : public KTDEnvBase {
 public:
  explicit KTDEnvironmentO(tagKTDErrorSink* sink);
  ~KTDEnvironmentO() override;

  // Allocates the ODBC environment (a failure is thrown), then applies the
  // properties; a bad property is reported and the next one is read.
  void Init(int32_t count, tagKTDPROPERTY* props) override;
  int32_t ReportError(KTDErrBase* err) override;
  KTDConBase* CreateConnection() override;
  void SetErrorSink(tagKTDErrorSink* sink) override { setSink(sink); }

  SQLHENV henv() const { return henv_; }

 private:
  static constexpr const char* kSource = "KTDEnvironmentO";
  void applyProperty(tagKTDPROPERTY& prop);
  void reportInvalid(KTDErrKind kind, int line);

  SQLHENV henv_ = nullptr;
};
