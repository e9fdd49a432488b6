// CKtdFldBase: the value buffer behind every recordset field and command
// parameter.  It holds one value per row (row r at buffer + r x buffer
// length) and one 32-bit length/indicator word per row (a length in bytes,
// -2 NULL, -3 truncated, other negative words a module status).  The module
// reads and writes this memory directly; the typed getters (As...) convert
// the current row into a native type, the setVal overloads convert a native
// value into the stored type, and every successful setVal tells the owner
// through its PutData.  A type a getter or setter does not take throws
// XKtdError (Source 4) "Illegal value type".
//
// Typed access reaches the value only through getType, getDataPtr and the
// indicator slots, so a derived class may redirect it (the NUMBER(10) field
// does).  The buffer and indicator array are freed only when the object
// allocated them; copies duplicate what the source owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ktdbase.h"
#include "ktdvalues.h"

template <class I, class H, class O>
class KTDCLIENT_API CKtdFldBase : public CBrother {
 public:
  CKtdFldBase(const CKtdFldBase& other);
  CKtdFldBase& operator=(const CKtdFldBase& other);
  virtual ~CKtdFldBase();

 protected:
  virtual int32_t setIndex(int32_t index);

 public:
  virtual void* getDataPtr();
  virtual void setNull();
  virtual void setReadOnly(bool readOnly);
  virtual void setModified(bool modified);
  virtual void setStatus(int32_t status);
  virtual void setValueLen(int32_t length);
  virtual int32_t getValueLen();
  virtual int32_t getBufferLen();
  virtual int32_t getLen();
  virtual void SetExtraInfo(I* table, H handle, O* owner, int32_t ordinal);
  virtual KTDValType_t getType();
  virtual void* getValPtr();

  static int32_t getKtdTypeSize(KTDValType_t type, int32_t length);
  static KTDValType_t getKtdType(unsigned char) { return KTDBYTE; }
  static KTDValType_t getKtdType(char) { return KTDCHAR; }
  static KTDValType_t getKtdType(int16_t) { return KTDSHORT; }
  static KTDValType_t getKtdType(uint16_t) { return KTDUSHORT; }
  static KTDValType_t getKtdType(int32_t) { return KTDLONG; }
  static KTDValType_t getKtdType(uint32_t) { return KTDULONG; }
  static KTDValType_t getKtdType(int64_t) { return KTDBIGINT; }
  static KTDValType_t getKtdType(uint64_t) { return KTDUBIGINT; }
  static KTDValType_t getKtdType(float) { return KTDFLOAT; }
  static KTDValType_t getKtdType(double) { return KTDDOUBLE; }
  static KTDValType_t getKtdType(char*) { return KTDLPSTR; }
  static KTDValType_t getKtdType(char16_t*) { return KTDLPWSTR; }
  static KTDValType_t getKtdType(void*) { return KTDBINARY; }
  static KTDValType_t getKtdType(FDecimal_t) { return KTDDECIMAL; }
  static KTDValType_t getKtdType(Numeric96_t) { return KTDNUMERIC; }
  static KTDValType_t getKtdType(bool) { return KTDBIT; }
  static KTDValType_t getKtdType(bdate) { return KTDDATE; }
  static KTDValType_t getKtdType(btime) { return KTDTIME; }
  static KTDValType_t getKtdType(btimestamp) { return KTDTIMESTAMP; }

  const char* getName() const { return m_name.c_str(); }
  int32_t getOrdinal() const { return m_ordinal; }
  bool getReadOnly() const { return m_readOnly; }
  bool getModified() const { return m_modified; }
  bool isUnicodeField() const { return m_wide; }
  int32_t* getStatusPtr() const { return m_indicator; }
  int32_t getStatus();
  bool isNull();
  bool isTrunc();
  int32_t getVal(void* destination, int32_t n);

  char* AsKTDLPSTR();
  void* AsKTDBINARY();
  char16_t* AsKTDLPWSTR();
  unsigned char AsKTDBYTE();
  int16_t AsKTDSHORT();
  int32_t AsKTDLONG();
  int64_t AsKTDBIGINT();
  char AsKTDCHAR();
  uint16_t AsKTDUSHORT();
  uint32_t AsKTDULONG();
  uint64_t AsKTDUBIGINT();
  float AsKTDFLOAT();
  double AsKTDDOUBLE();
  FDecimal_t AsKTDDECIMAL();
  Numeric96_t AsKTDNUMERIC();
  bdate AsKTDDATE();
  bool AsKTDBIT();
  btime AsKTDTIME();
  btimestamp AsKTDTIMESTAMP();

  void setVal(const char* text);
  void setVal(const char16_t* text);
  void setVal(const void* bytes, int32_t length);
  void setVal(unsigned char value);
  void setVal(int16_t value);
  void setVal(int32_t value);
  void setVal(int64_t value);
  void setVal(char value);
  void setVal(uint16_t value);
  void setVal(uint32_t value);
  void setVal(uint64_t value);
  void setVal(float value);
  void setVal(double value);
  void setVal(FDecimal_t value);
  void setVal(Numeric96_t value);
  void setVal(bool value);
  void setVal(bdate value);
  void setVal(btime value);
  void setVal(btimestamp value);

  void clear();
  // The current row's value as a short text, in a buffer shared by every
  // value of this kind until the next call.
  const char* toTraceString();

 protected:
  CKtdFldBase(O* owner, const char* name, KTDValType_t type, void* buffer, int32_t length,
              int32_t* indicator, bool wide);

  int32_t getIndex() const { return m_index; }
  void initFieldData(KTDValType_t type, void* buffer, int32_t length, int32_t* indicator,
                     uint32_t rows, bool wide);
  void* allocateBuffer(size_t n);
  int32_t* allocateLenOrInd(uint32_t rows);
  void deallocateBuffer();
  void deallocateLenOrInd();

  // After a value was stored and before the owner hears of it: a derived
  // class whose typed view is not the stored column copies the view back.
  virtual void storeDone() {}
  // The stored column's current row and its length word for the trace text.
  virtual const void* traceDataPtr() { return getDataPtr(); }
  virtual int32_t traceValueLen() { return getValueLen(); }

  [[noreturn]] static void illegalValueType();
  [[noreturn]] static void illegalType();

  std::string m_name;
  KTDValType_t m_type;
  int32_t m_bufferLen;
  void* m_buffer;
  I* m_table = nullptr;
  H m_handle = nullptr;
  O* m_owner;
  int32_t m_ordinal = 0;
  bool m_readOnly = false;
  bool m_modified = false;
  int32_t* m_indicator;
  int32_t m_embeddedIndicator = 0;
  int32_t m_index = 0;
  uint32_t m_rows = 1;
  bool m_ownsIndicator = false;
  bool m_ownsBuffer = false;
  bool m_wide;
  size_t m_allocated = 0;  // bytes of an owned buffer

 private:
  template <class T>
  T readNumber();
  template <class T>
  void storeNumber(T value);
  void finishStore();
  tagKTDLOBSLOT* lobSlot();
  void copyFrom(const CKtdFldBase& other);
};
