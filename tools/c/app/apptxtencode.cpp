// The text encodings of script and report files, named by the parameters
// "TXT_ENCODE_IN" and "TXT_ENCODE_OUT".
#include "app/apparams.h"
#include "textfile/unifileapi.h"

TextEncoding appParamTxtEncodeIn() {
  const char* name = appParamGet("TXT_ENCODE_IN");
  return name ? uniFileEncodingByName(name) : teKtOem;
}

TextEncoding appParamTxtEncodeOut() {
  const char* name = appParamGet("TXT_ENCODE_OUT");
  return name ? uniFileEncodingByName(name) : appParamTxtEncodeIn();
}
