// The skeleton shared by the exported classes of the client library:
// CKtdEncBase (the two text encodings and the opened flag), CKtdBase (module
// handle, module function table and owner), CBrother (one link to a partner
// object), and the behaviourless CKtdProperty and CKTDRGlobParms.  While an
// object is open its encodings are read-only.
#pragma once

#include "ktdproto.h"

#define KTDCLIENT_API __attribute__((visibility("default")))

class KTDCLIENT_API CKtdEncBase {
 public:
  KTDEncoding_t getServerEncoding() const { return m_serverEncoding; }
  KTDEncoding_t getClientEncoding() const { return m_clientEncoding; }
  bool IsOpened() const { return m_opened; }
  // Both throw XKtdError (Source 6, no environment) while the object is open.
  void setServerEncoding(KTDEncoding_t encoding);
  void setClientEncoding(KTDEncoding_t encoding);

 protected:
  CKtdEncBase() = default;

  KTDEncoding_t m_serverEncoding = KTDENC_OEM;
  KTDEncoding_t m_clientEncoding = KTDENC_OEM;
  bool m_opened = false;
};

// THandle and TIntf are pointers to a module handle type and a module table;
// TOwner is the object this one is created on.
template <class THandle, class TIntf, class TOwner>
class KTDCLIENT_API CKtdBase : public CKtdEncBase {
 public:
  TOwner GetOwner() const { return m_owner; }
  THandle GetHandle() const { return m_handle; }
  TIntf GetIntf() const { return m_intf; }

 protected:
  explicit CKtdBase(TOwner owner = nullptr) : m_owner(owner) {
    if (owner) {
      setServerEncoding(owner->getServerEncoding());
      setClientEncoding(owner->getClientEncoding());
    }
  }

  THandle m_handle = nullptr;
  TIntf m_intf = nullptr;
  TOwner m_owner = nullptr;
};

class KTDCLIENT_API CBrother {
 public:
  CBrother(const CBrother&) = default;
  CBrother& operator=(const CBrother&) = default;
  // Unlinks the partner, so that it does not point at a destroyed object.
  virtual ~CBrother() {
    if (m_brother && m_brother->m_brother) m_brother->m_brother = nullptr;
  }
  bool Remember(CBrother* brother) {
    if (m_brother) return false;
    m_brother = brother;
    return true;
  }
  bool Forget() {
    if (!m_brother) return false;
    m_brother = nullptr;
    return true;
  }
  CBrother* getBrother() const { return m_brother; }

 protected:
  explicit CBrother(CBrother* brother = nullptr) : m_brother(brother) {}

 private:
  CBrother* m_brother;
};

class KTDCLIENT_API CKtdProperty {
 public:
  CKtdProperty& operator=(const CKtdProperty&) { return *this; }
};

// A process-wide value that hosts may keep; nothing in the library reads it.
class KTDCLIENT_API CKTDRGlobParms {
 public:
  static CKTDRGlobParms& inst() {
    static CKTDRGlobParms parms;
    return parms;
  }
  int value = 0;

 private:
  CKTDRGlobParms() = default;
  CKTDRGlobParms(const CKTDRGlobParms&) = delete;
  CKTDRGlobParms& operator=(const CKTDRGlobParms&) = delete;
};
