// condemo's console editor command (see demoeditor.h).
#include "demoeditor.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "demoargs.h"
#include "edit/front/conedit.h"
#include "edit/remote/designer.h"
#include "process/extapp.h"
#include "ui/con/conopen.h"
#include "ui/hostseam.h"

namespace {

// Writes one "name|file|line" record for each tag line, and answers false only when the file can't
// be opened.
bool fakeTags(const char* file, std::FILE* out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    // The file is read in binary, so a CRLF line still ends in '\r' here; left in, it would end up
    // in the record.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("macro ", 0) != 0) continue;
    // For "macro foo a" the next space is at 9, and 9 - 6 gives the 3 letters "foo". Without a
    // further space find gives npos, and the count is still large enough to take the rest of the
    // line.
    const std::string name = line.substr(6, line.find(' ', 6) - 6);
    if (!name.empty()) std::fprintf(out, "%s|%s|%s\n", name.c_str(), file, line.c_str());
  }
  return true;
}

// Every line holding "ERR" is an error at its first column.
int fakeCompile(const char* module, const char*, void* errors) {
  // A file that can't be opened yields no lines, so the result is 0 with no errors added.
  std::ifstream in(module, std::ios::binary);
  int line = 0;
  for (std::string text; std::getline(in, text);) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Lines are counted before this test, so the reported number is the 1-based line in the file.
    if (text.find("ERR") == std::string::npos || !errors) continue;
    ErrorEntry e;
    e.code = 1;
    e.line = line;
    e.column = 1;
    e.name = module;
    e.message = text;
    e.isFile = true;
    static_cast<TKTLErrorsList*>(errors)->add(e);
  }
  return 0;
}

// A run compiles, then writes its output.
int fakeRun(const char* module, const char* output, int runFlag, void* errors) {
  fakeCompile(module, output, errors);
  // Errors are reported through the list and not the result, which is 0 here too. The whole list
  // is tested, so entries already in it also stop the run.
  if (errors && !static_cast<TKTLErrorsList*>(errors)->empty()) return 0;
  std::FILE* out = std::fopen(output, "wb");
  if (!out) return 2;
  std::fprintf(out, "ran %s with %d\r\n", module, runFlag);
  std::fclose(out);
  return 0;
}

int fakePcode() { return 2; }

// Signing appends "signed" to the file, verifying "verified".
void fakeSign(int verify, const char* file) {
  std::FILE* out = std::fopen(file, "ab");
  if (!out) return;
  std::fprintf(out, "%s\r\n", verify ? "verified" : "signed");
  std::fclose(out);
}

}  // namespace

// Options are read up to the first word that doesn't start with "--", and exactly one word, the
// file, must follow.
bool demoEditorCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty() || args[0] != "editor") return false;
  bool view = false, create = false, fake = false, sign = false, designer = false;
  std::size_t i = 1;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--view")
      view = true;
    else if (args[i] == "--create")
      create = true;
    else if (args[i] == "--fake-host")
      fake = true;
    else if (args[i] == "--sign")
      sign = true;
    else if (args[i] == "--designer")
      designer = true;
    else
      throw DemoUsage("unknown editor option: " + args[i]);
  }
  if (i + 1 != args.size()) throw DemoUsage("editor needs one file");
  // Opened only after the arguments are checked, so a usage error is thrown with the console
  // untouched.
  conOpen(-1);
  int result = 0;
  {
    // The inner scope destroys the editor and its errors list before conClose.
    TKTLConEditor editor;
    TKTLErrorsList errors;
    if (fake) {
      // These hooks are globals and stay installed after the command returns.
      hostExtractTags = fakeTags;
      hostCompileModule = fakeCompile;
      hostRunModule = fakeRun;
      hostPcodeMode = fakePcode;
      editor.setErrors(&errors);
    }
    if (sign) edSetSignProc(fakeSign);
    result = editor.run(args[i].c_str(), args[i].c_str(), create, view ? 0 : kEditorModeEditable);
  }
  conClose();
  // Printed only after the console is closed.
  std::printf("result %d\n", result);
  if (designer && designerProcess())
    std::printf("designer %d\n", extAppWait(designerProcess(), kExtAppInfinite, false));
  *status = 0;
  return true;
}
