// Command parameters.  A CKtdParameter is a value buffer holding one value
// per row of its command's parameter array, with a direction (1 input, 2
// output, 3 input-output, 4 return value), an optional type name and
// version for parameters added by type name, and a file name per row for
// large objects sent from files.  CKtdParamAccessor describes one row of a
// caller's own record layout for row-wise parameter arrays;
// CKtdNameAccessor lists named values that a table command turns into its
// WHERE and ORDER BY clauses.
#pragma once

#include <string>
#include <vector>

#include "ktdfldbase.h"

class CKtdCommand;

extern template class KTDCLIENT_API CKtdFldBase<tagIKTCmd, KTDHCM__*, CKtdCommand>;

class KTDCLIENT_API CKtdParameter : public CKtdFldBase<tagIKTCmd, KTDHCM__*, CKtdCommand> {
 public:
  // A copy's large-object slots name its own copies of the file names.
  CKtdParameter(const CKtdParameter& other);
  CKtdParameter& operator=(const CKtdParameter& other);
  ~CKtdParameter() override;

  // Re-initialises the value for the command's current parameter array
  // size; without a buffer the parameter allocates its own.  The command
  // binds again before its next execution.
  void reInitParmType(KTDValType_t type, void* buffer, int32_t length, int32_t* indicator,
                      bool wide);

  KTDBindParamIO_t getDirection() const { return m_direction; }
  void setDirection(KTDBindParamIO_t direction) { m_direction = direction; }
  KTDBindParamVer_t getVersion() const { return m_version; }
  void setVersion(KTDBindParamVer_t version) { m_version = version; }
  const char* getValName() const { return m_valName.c_str(); }
  void setValName(const char* name) { m_valName = name ? name : ""; }

  // The current row's file name of a KTDBLOB or KTDCLOB parameter without a
  // client-side data area.
  void setBlobFilename(const char* fileName);
  const char* getBlobFilename() const;

 protected:
  CKtdParameter(CKtdCommand* command, const char* name, KTDValType_t type, void* buffer,
                int32_t* indicator, int32_t length, KTDBindParamIO_t direction, bool wide);
  int32_t* getIndLenPtr() const { return m_indicator; }

 private:
  [[noreturn]] void streamError(const char* text) const;
  void pointSlotsAtFileNames();

  KTDBindParamIO_t m_direction;
  std::string m_valName;
  KTDBindParamVer_t m_version = 0;
  std::vector<std::string> m_fileNames;

  friend class CKtdCommand;
};

class KTDCLIENT_API CKtdParamAccessor {
 public:
  virtual int32_t getRowSize() = 0;
  // Row 0's bindings with absolute addresses, ended by a record of ordinal 0.
  virtual tagKTDBINDING* getBindings() = 0;

 protected:
  CKtdParamAccessor() = default;
  CKtdParamAccessor(const CKtdParamAccessor&) = default;
  CKtdParamAccessor& operator=(const CKtdParamAccessor&) = default;
  virtual ~CKtdParamAccessor() = default;
};

// Flag bits of a WHERE entry: 2 "<", 4 ">", 1 "=", combined in that order.
// An ORDER BY entry with flags 2 sorts ascending, any other descending.
class KTDCLIENT_API CKtdNameAccessor {
 public:
  struct Entry {
    std::string name;
    void* value;
    KTDValType_t type;
    int32_t flags;
    int32_t lengthOrIndicator;
  };

  void add(const char* name, void* value, KTDValType_t type, int32_t flags, int32_t length) {
    m_entries.push_back({name ? name : "", value, type, flags, length});
  }
  std::vector<Entry>& entries() { return m_entries; }
  const std::vector<Entry>& entries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
};
