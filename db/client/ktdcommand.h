// CKtdCommand: one SQL statement of a connection, with its ordered list of
// parameters.  A kind chooses what the text is: 0 the statement itself, 1 a
// table name (execute builds "SELECT * FROM ..." with the WHERE and ORDER BY
// accessors), 2 a stored procedure name (execute builds the call escape with
// one marker per parameter).  The module command is created on first need
// (makeopen) and binds the parameters; a parameter added or re-initialised
// afterwards, or a new parameter array size, marks the binding stale, and
// the next execute binds again before it runs, so the module never holds a
// released buffer.  A parameter list is bound only when the buffer and
// indicator words each parameter made itself hold the rows of the current
// parameter array size (re-initialise such parameters after changing it);
// buffers and indicator arrays a caller gives must hold them.  The table
// and procedure names and the
// accessors' column names go into the statement text as given, like the
// text of a plain statement; values always travel as bound parameters.  A
// prepared command has the module prepare its text once and execute it
// again while the text stays the same; the others are executed directly.
// Every failure is XKtdError (Source 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktdbase.h"
#include "ktderror.h"
#include "ktdparameter.h"

class CKtdConnection;
class CKtdEnvironment;

enum CmdType_t : int32_t {
  KTDCMD_TEXT = 0,
  KTDCMD_TABLE = 1,
  KTDCMD_STORED_PROC = 2,
};

class KTDCLIENT_API CKtdCommand : public CKtdBase<KTDHCM__*, const tagIKTCmd*, CKtdConnection*> {
 public:
  CKtdCommand();
  CKtdCommand(CKtdConnection& connection, const char* text,
              KTDCursorType_t cursorType = KTDCURSOR_FORWARD_ONLY, int32_t timeout = 0,
              bool prepared = false, int32_t options = 0);
  // Commands own a module handle and their parameters: not copyable.
  CKtdCommand(const CKtdCommand&) = delete;
  CKtdCommand& operator=(const CKtdCommand&) = delete;
  ~CKtdCommand();

  bool setConnection(CKtdConnection* connection);
  bool setCmdText(const char* text);
  bool setCmdType(CmdType_t type);
  bool setPrepared(bool prepared);
  bool setTimeout(int32_t timeout);
  bool setCursorType(KTDCursorType_t type);
  bool setOptions(int32_t options);
  bool setBlockSize(int32_t size);
  bool setNullConversion(bool on);
  void setClientEncoding(KTDEncoding_t encoding);
  bool setParamArraySize(uint32_t rows);
  bool setParamAccessor(CKtdParamAccessor* accessor, uint32_t rows);
  bool setOrderAccessor(CKtdNameAccessor* accessor);
  bool setWhereAccessor(CKtdNameAccessor* accessor);

  CKtdConnection* getConnection() const { return m_owner; }
  const char* getCmdText() const { return m_text.c_str(); }
  CmdType_t getCmdType() const { return m_type; }
  bool getPrepared() const { return m_prepared; }
  int32_t getTimeout() const { return m_timeout; }
  int32_t getOptions() const { return m_options; }
  int32_t getState() const { return 0; }
  KTDCursorType_t getCursorType() const { return m_cursorType; }
  int32_t getBlockSize() const { return m_blockSize; }
  int32_t getRecsAffected() const { return m_recsAffected; }
  int32_t getParamCount() const { return static_cast<int32_t>(m_params.size()); }
  uint32_t getParamArraySize() const { return m_paramArraySize; }
  bool getNullConversion() const { return m_nullConversion; }
  CKtdParamAccessor* getParamAccessor() const { return m_paramAccessor; }
  CKtdNameAccessor* getOrderAccessor() const { return m_orderAccessor; }
  CKtdNameAccessor* getWhereAccessor() const { return m_whereAccessor; }
  CKtdEnvironment* GetEnvironment() const;
  int32_t getBindingId() const { return m_bindingId; }
  void check(int32_t result, XKtdError::Source source) const;

  CKtdParameter* addParam(const char* name, KTDValType_t type, void* buffer, int32_t* indicator,
                          int32_t length, KTDBindParamIO_t direction = KTDPARAM_INPUT,
                          bool wide = false);
  CKtdParameter* addParam(const char* name, const char* valueName, KTDBindParamVer_t version,
                          KTDBindParamIO_t direction = KTDPARAM_INPUT, bool wide = false);
  CKtdParameter* insertParam(int32_t index, const char* name, KTDValType_t type, void* buffer,
                             int32_t* indicator, int32_t length,
                             KTDBindParamIO_t direction = KTDPARAM_INPUT, bool wide = false);
  int32_t getParamIndex(const char* name) const;
  int32_t getParamIndexEx(const char* name) const;
  CKtdParameter& getParam(int32_t index) const;
  CKtdParameter& getParam(const char* name) const;
  void deleteParam(int32_t index);
  void deleteParam(const char* name);
  void clearParams();
  // Replaces the parameters of a procedure command by the procedure's own
  // description, each with room for one value.
  void refreshParams();

  void makeopen();
  // 3 on success, 256 when the statement produced no data.
  int32_t execute();
  void reset();
  void rebind();
  void close();
  [[noreturn]] void cancel();
  void PutData(int32_t) {}

  // A parameter's buffer changed: bind again before the next execution.
  void markBindingStale() { m_bindingStale = true; }
  bool isBindingStale() const { return m_bindingStale; }

 protected:
  void createBinding();

 private:
  void refuseWhileOpen() const;
  [[noreturn]] void fail(const char* text, bool isSql = false) const;
  void bindAccessor();
  void announceArraySize(bool columnWise);
  void addWhereParams();
  void setAttribute(int32_t id, int32_t value);
  std::string statementText() const;
  std::string tableText() const;
  std::string procedureText() const;
  CKtdParameter* findParam(const char* name) const;
  // Re-initialises existing, or appends a new parameter when it is null.
  CKtdParameter* putParam(CKtdParameter* existing, const char* name, KTDValType_t type,
                          void* buffer, int32_t* indicator, int32_t length,
                          KTDBindParamIO_t direction, bool wide);

  std::string m_text;
  int32_t m_timeout = 0;
  CmdType_t m_type = KTDCMD_TEXT;
  bool m_prepared = false;
  int32_t m_options = 0;
  int32_t m_recsAffected = 0;
  bool m_textAtExecute = true;
  int32_t m_blockSize = 1;
  KTDCursorType_t m_cursorType = KTDCURSOR_FORWARD_ONLY;
  std::vector<CKtdParameter*> m_params;
  CKtdParamAccessor* m_paramAccessor = nullptr;
  CKtdNameAccessor* m_orderAccessor = nullptr;
  CKtdNameAccessor* m_whereAccessor = nullptr;
  int32_t m_bindingId = 0;
  uint32_t m_paramArraySize = 1;
  uint32_t m_announcedArraySize = 1;  // what the module was last told
  bool m_nullConversion = false;
  bool m_bindingStale = false;
  std::vector<tagKTDBINDING> m_rowBindings;  // kept while the module reads them

  friend class CKtdRecordset;
};
