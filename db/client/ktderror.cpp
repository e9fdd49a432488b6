// XKtdError and CKtdError.
#include "ktderror.h"

#include <cstring>

#include "ktdconnection.h"

// The text goes to std::runtime_error, which keeps its own copy for what(). The environment is a
// bare pointer, not owned, so getEnv() is usable only while that environment lives.
XKtdError::XKtdError(Source source, const std::string& message, const CKtdEnvironment* env,
                     bool isSql)
    : std::runtime_error(message), m_source(source), m_isSql(isSql), m_env(env) {}

// A null connection is accepted and leaves getEnv() null.
XKtdError::XKtdError(Source source, const std::string& message, const CKtdConnection* con,
                     bool isSql)
    : XKtdError(source, message, con ? con->getEnvironment() : nullptr, isSql) {}

XKtdError::~XKtdError() = default;

namespace {

std::string textOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// strnlen stops at the array's end, so a message or state that fills its array without a
// terminator is copied whole and nothing behind it is read. The source and help texts stay empty.
CKtdError::CKtdError(const tagKTDErrorInfo* info)
    : m_descr(info->message, strnlen(info->message, sizeof info->message)),
      m_code(info->code),
      m_sqlState(info->sqlState, strnlen(info->sqlState, sizeof info->sqlState)),
      m_nativeError(info->nativeError) {}

CKtdError::CKtdError(const char* descr, int32_t code, const char* source, const char* sqlState,
                     int32_t nativeError, const char* helpFile, const char* helpContextId)
    : m_descr(textOrEmpty(descr)),
      m_code(code),
      m_source(textOrEmpty(source)),
      m_sqlState(textOrEmpty(sqlState)),
      m_nativeError(nativeError),
      m_helpFile(textOrEmpty(helpFile)),
      m_helpContextId(textOrEmpty(helpContextId)) {}

CKtdError::~CKtdError() = default;
