// CKtdEnvironment: module binding, the environment handle and the error list.
#include "ktdenvironment.h"

#include <strings.h>

#include <memory>
#include <string_view>

#include "config/iniwalk.h"
#include "core/codepage.h"
#include "os/osmodule.h"

// Loads a driver module, creates the environment handle in it and collects the errors it reports.
// makeopen() chooses the library, gets the "IKTEnv" table through GetDriverInterface() and hands
// the module a sink, through which reports reach pAddError() and then m_errors. Results of module
// calls go to check(), which throws on failure. m_errorsLock guards the list, and close() frees an
// owned handle before it releases the module that holds the code for it.
void* CKtdEnvironment::RecordsetModule = nullptr;
void* CKtdEnvironment::RecordsetInterface = nullptr;
void* CKtdEnvironment::MRecordsetInterface = nullptr;
const tagIKTDErrorSink CKtdEnvironment::MethTable = {&CKtdEnvironment::pAddError};

namespace {

[[noreturn]] void fail(const CKtdEnvironment* env, const char* message) {
  throw XKtdError(XKtdError::srcEnvironment, message, env, false);
}

int noteUnicodeDb(const char* key, const char* value, void* user) {
  // Only the first character of the value counts, so "1" and "Yes" match and "true" does not. A
  // later "0" does not undo an earlier match.
  if (std::string_view(key) == "UNICODEDB" && (*value == '1' || *value == 'Y' || *value == 'y'))
    *static_cast<bool*>(user) = true;
  return 0;
}

// "UNICODEDB" of "ktreq.ini" asks for the wide-text variant of odbcgate.
bool unicodeDbWanted() {
  bool wanted = false;
  iniWalk("ktreq.ini", noteUnicodeDb, &wanted, nullptr);
  return wanted;
}

}  // namespace

// The sink carries a pointer to this object, so the copy constructor builds a new one through this
// constructor instead of copying m_sink.
CKtdEnvironment::CKtdEnvironment() : m_sink{{&MethTable}, this}, m_createdSink(&m_sink.base) {}

CKtdEnvironment::CKtdEnvironment(const char* driver, const char* library) : CKtdEnvironment() {
  m_driver = driver ? driver : "";
  m_library = library ? library : "";
}

CKtdEnvironment::CKtdEnvironment(KTDHEN__* handle, tagKTDErrorSink* sink)
    : CKtdEnvironment("odbcgate", "odbcgate.dll") {
  // The delegated constructor has finished by now, so an exception from here on runs the
  // destructor, which releases the module.
  loadLibrary(m_library);
  m_intf = static_cast<const tagIKTEnv*>(GetDriverInterface("IKTEnv"));
  m_handle = handle;
  m_opened = true;
  m_owner = this;
  m_ownsHandle = false;
  m_createdSink = sink;
}

CKtdEnvironment::CKtdEnvironment(const CKtdEnvironment& other) : CKtdEnvironment() {
  assign(other);
}

CKtdEnvironment& CKtdEnvironment::operator=(const CKtdEnvironment& other) {
  if (this != &other) {
    close();
    assign(other);
  }
  return *this;
}

CKtdEnvironment::~CKtdEnvironment() { close(); }

// Needs a closed target, since m_module and m_handle are overwritten without being released.
// Loading the module again by its loaded name gives this object a reference of its own for close()
// to release, while the handle is shared and not freed here.
void CKtdEnvironment::assign(const CKtdEnvironment& other) {
  m_driver = other.m_driver;
  m_library = other.m_library;
  if (other.m_module) loadLibrary(other.m_loadedName);
  m_entry = other.m_entry;
  m_serverEncoding = other.m_serverEncoding;
  m_clientEncoding = other.m_clientEncoding;
  m_opened = other.m_opened;
  m_handle = other.m_handle;
  m_intf = other.m_intf;
  // An owner or sink that is the other object's own is redirected to the one of this object.
  m_owner = other.m_owner == &other ? this : other.m_owner;
  m_ownsHandle = false;
  m_createdSink = other.m_createdSink == &other.m_sink.base ? &m_sink.base : other.m_createdSink;
  std::lock_guard<std::mutex> lock(other.m_errorsLock);
  // With the room reserved, push_back() cannot throw and lose the new copy. Copies are needed
  // because each list deletes its own errors.
  m_errors.reserve(other.m_errors.size());
  for (const CKtdError* error : other.m_errors) m_errors.push_back(new CKtdError(*error));
}

void CKtdEnvironment::loadLibrary(const std::string& name) {
  m_module = osModuleLoad(name);
  if (!m_module) fail(this, "Cannot load library. ");
  m_loadedName = name;
}

void CKtdEnvironment::makeopen() {
  if (m_opened) return;
  if (m_driver.empty()) fail(this, "Driver name is not specified. ");
  const bool nt = sysPlatformId() == 4;
  bool variant = nt && strcasecmp(m_library.c_str(), "odbcgate.dll") == 0;
  // Without a library the name comes from the driver: "odbcgate" gives "odbcgate.dll". m_library
  // keeps that name, so a reopen is recognised by the test above instead.
  if (m_library.empty()) {
    variant = variant || (nt && strcasecmp(m_driver.c_str(), "odbcgate") == 0);
    m_library = m_driver + ".dll";
  }
  // A variant that is not installed falls back to the plain module quietly.
  if (!m_module && variant && unicodeDbWanted()) {
    m_module = osModuleLoad("odbcgateu.dll");
    if (m_module) m_loadedName = "odbcgateu.dll";
  }
  // A module left loaded by a failed create is used again.
  if (!m_module) loadLibrary(m_library);
  m_intf = static_cast<const tagIKTEnv*>(GetDriverInterface("IKTEnv"));

  int32_t odbcVersion = 1;
  int32_t clientEncoding = m_clientEncoding;
  tagKTDPROPERTY props[2] = {
      {KTDPROP_ODBC_VERSION, KTDMODE_DEFAULT, 0, {}, KTDLONG, &odbcVersion},
      {KTDPROP_CLIENT_ENCODING, KTDMODE_REQUIRED, 0, {}, KTDLONG, &clientEncoding},
  };
  int32_t rc = m_intf->KTDEnv_Create(&m_handle, 2, props, &m_sink.base);
  // Results such as 0 or 256 have both low bits clear and fail here; m_opened is still false, so
  // another open can be tried.
  if ((rc & 3) == 0) fail(this, "Error creating environment. ");
  m_ownsHandle = true;
  m_opened = true;
}

void CKtdEnvironment::close() {
  if (m_intf && m_handle && m_ownsHandle) {
    try {
      check(m_intf->KTDEnv_Free(m_handle), XKtdError::srcEnvironment);
    } catch (...) {
      // Closing goes on: the handle is gone for this object either way.
    }
  }
  m_handle = nullptr;
  m_intf = nullptr;
  m_opened = false;
  // Done after the free call, which may itself report errors. References obtained from getError()
  // become invalid here.
  deleteErrors();
  if (m_module) {
    osModuleFree(m_module);
    m_module = nullptr;
    // The entry point lies in the released module, so it must be looked up again after the next
    // load.
    m_entry = nullptr;
  }
}

void* CKtdEnvironment::GetDriverInterface(const char* interfaceName) {
  if (!m_entry) {
    void* entry = m_module ? osModuleSymbol(m_module, "KTDGetModuleInterface") : nullptr;
    if (!entry) fail(this, "Cannot find KTDGetModuleInterface in library. ");
    m_entry = reinterpret_cast<KTDGetModuleInterface_t>(entry);
  }
  const tagKTDModuleInterface* record = m_entry(interfaceName, m_driver.c_str());
  if (!record || !record->table) fail(this, "Illegal interface. ");
  return const_cast<void*>(record->table);
}

void CKtdEnvironment::setDriver(const char* driver) {
  if (m_opened) fail(this, "Property is read-only while object is opened. ");
  m_driver = driver ? driver : "";
}

void CKtdEnvironment::setLibrary(const char* library) {
  if (m_opened) fail(this, "Property is read-only while object is opened. ");
  m_library = library ? library : "";
}

void CKtdEnvironment::check(int32_t result, XKtdError::Source source) {
  {
    std::lock_guard<std::mutex> lock(m_errorsLock);
    // The purge runs before the result is looked at, so it happens after successful calls too.
    std::erase_if(m_errors, [](CKtdError* error) {
      if (!error->CanDelete()) return false;
      delete error;
      return true;
    });
  }
  // 2 and 3 are success; 1 becomes a plain error, while 0 or 256 is thrown with the SQL flag set.
  if (result == 2 || result == 3) return;
  if (result & 1) throw XKtdError(source, "Plain error. ", this, false);
  throw XKtdError(source, "SQL Errors occured. ", this, true);
}

int32_t CKtdEnvironment::getErrorCount() const {
  std::lock_guard<std::mutex> lock(m_errorsLock);
  return static_cast<int32_t>(m_errors.size());
}

CKtdError& CKtdEnvironment::getError(int32_t index) {
  CKtdError& error = getErrorWithoutDelete(index);
  // Marked errors stay listed until a later check() drops them, so the reference must not be kept
  // across further module calls.
  error.MarkDeleted();
  return error;
}

CKtdError& CKtdEnvironment::getErrorWithoutDelete(int32_t index) {
  // The lock covers the lookup only, not the use of the returned reference.
  std::lock_guard<std::mutex> lock(m_errorsLock);
  if (index < 0 || static_cast<size_t>(index) >= m_errors.size())
    fail(this, "Invalid error index. ");
  return *m_errors[index];
}

const CKtdError& CKtdEnvironment::getErrorWithoutDelete(int32_t index) const {
  return const_cast<CKtdEnvironment*>(this)->getErrorWithoutDelete(index);
}

void CKtdEnvironment::clearErrors() { deleteErrors(); }

void CKtdEnvironment::deleteErrors() {
  std::lock_guard<std::mutex> lock(m_errorsLock);
  for (CKtdError* error : m_errors) delete error;
  m_errors.clear();
}

void CKtdEnvironment::AddError(const tagKTDErrorInfo* info) {
  // The unique_ptr frees the error if push_back() throws; release() follows once the list owns it.
  auto error = std::make_unique<CKtdError>(info);
  std::lock_guard<std::mutex> lock(m_errorsLock);
  m_errors.push_back(error.get());
  error.release();
}

// Called from inside a module: nothing may leave it.  A report that cannot
// be stored (no memory) is lost; the slot's result still tells the failure.
void CKtdEnvironment::pAddError(tagKTDErrorSink* sink, const tagKTDErrorInfo* info) {
  if (!sink || !info) return;
  try {
    // The cast relies on base being the first member of Sink, so that both have the same address.
    reinterpret_cast<Sink*>(sink)->env->AddError(info);
  } catch (...) {
  }
}
