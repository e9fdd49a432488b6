#include "demodoc.h"

#include <climits>
#include <cstdio>
#include <string>

#include "core/ktexception.h"
#include "demoargs.h"
#include "edit/doc/textdoc.h"
#include "files/fssysname.h"
#include "textfile/unifileapi.h"

namespace {

constexpr int kWindow = 16384;

TextEncoding encodingOf(const std::string& word) {
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') {
    const long e = demoNumber(word);
    if (e < 0 || e > 6) throw DemoUsage("no such encoding: " + word);
    return static_cast<TextEncoding>(e);
  }
  const TextEncoding e = uniFileEncodingByName(word.c_str());
  if (e == 0 && word != "ktoem") throw DemoUsage("no such encoding: " + word);
  return e;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int32_t offsetOf(const std::string& word) {
  const long v = demoNumber(word);
  if (v < 0 || v > INT32_MAX) throw DemoUsage("not an offset: " + word);
  return static_cast<int32_t>(v);
}

// One command; false when it fails.
bool runOne(TextDoc* doc, const std::string& cmd) {
  const std::vector<std::string> w = demoWords(cmd);
  if (w.empty()) throw DemoUsage("empty document command");
  const std::string& op = w[0];
  if (op == "ins" && w.size() >= 2) {
    const size_t at = cmd.find(w[1], cmd.find(op) + op.size());
    const size_t textAt = at + w[1].size() + 1;
    const std::string text = textAt <= cmd.size() ? cmd.substr(textAt) : std::string();
    std::string bytes;
    try {
      bytes = unescape(fsUtf8ToCp(text, doc->codePage));
    } catch (const KTException&) {
      throw DemoUsage("text outside the document's code page: " + text);
    }
    docSeek(doc, offsetOf(w[1]));
    return docStoreInsert(doc, bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
  }
  if (op == "del" && w.size() == 3) {
    docSeek(doc, offsetOf(w[1]));
    int32_t gone = 0;
    return docStoreDelete(doc, offsetOf(w[2]), &gone) == 0;
  }
  if (op == "read" && w.size() == 3) {
    std::string bytes(static_cast<size_t>(offsetOf(w[2])), '\0');
    const int32_t n = docReadAt(doc, offsetOf(w[1]), bytes.data(), offsetOf(w[2]));
    if (n < 0) return false;
    bytes.resize(static_cast<size_t>(n));
    std::printf("%s\n", hex(bytes).c_str());
    return true;
  }
  if (op == "table" && w.size() == 1) {
    std::printf("%s\n", docTableText(doc).c_str());
    return true;
  }
  if (op == "len" && w.size() == 1) {
    std::printf("%d\n", docLength(doc));
    return true;
  }
  if (op == "spill" && w.size() == 1) {
    doc->flags |= kDocModified;
    return docSave(doc, 1) == 0;
  }
  if (op == "save" && w.size() == 1) return docSave(doc, 0) == 0;
  if (op == "saveas" && w.size() == 3) return docSaveAs(doc, w[1].c_str(), encodingOf(w[2])) == 0;
  if (op == "revert" && w.size() == 1) {
    docRevert(doc);
    return true;
  }
  if (op == "reload" && w.size() == 1) {
    docReload(doc);
    return true;
  }
  throw DemoUsage("no such document command: " + cmd);
}

}  // namespace

bool demoDocCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty() || args[0] != "doc") return false;
  uint32_t flags = 0;
  TextEncoding encoding = 0;
  int table = 2048;
  size_t i = 1;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--ro") {
      flags |= kDocReadOnly;
    } else if (args[i] == "--enc" && i + 1 < args.size()) {
      encoding = encodingOf(args[++i]);
    } else if (args[i] == "--table" && i + 1 < args.size()) {
      table = static_cast<int>(demoNumber(args[++i]));
    } else {
      throw DemoUsage("unknown doc option: " + args[i]);
    }
  }
  if (i >= args.size()) throw DemoUsage("doc needs a file");
  TextDoc* doc = docCreate(args[i].c_str(), kWindow, table, flags, encoding);
  if (!doc) {
    std::fprintf(stderr, "condemo: cannot open %s\n", args[i].c_str());
    *status = 1;
    return true;
  }
  *status = 0;
  for (++i; i < args.size(); ++i) {
    bool ok = false;
    try {
      ok = runOne(doc, args[i]);
    } catch (...) {
      docFree(doc);
      throw;
    }
    if (!ok) {
      std::fflush(stdout);
      std::fprintf(stderr, "condemo: failed: %s\n", args[i].c_str());
      *status = 1;
      break;
    }
  }
  std::fflush(stdout);
  docFree(doc);
  return true;
}
