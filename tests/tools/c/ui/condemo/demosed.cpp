// condemo's graphical editor binding commands (see demosed.h).
#include "demosed.h"

#include <cstdio>
#include <memory>

#include "demoargs.h"
#include "edit/remote/designer.h"
#include "edit/remote/sedlib.h"
#include "edit/remote/sedrequest.h"
#include "edit/remote/wineditor.h"
#include "process/extapp.h"
#include "ui/app/appbreak.h"
#include "ui/con/conopen.h"
#include "ui/hostseam.h"

namespace {

// Installed as termDirectCallMode by the edit command, before the console opens.
bool directCalls() { return true; }

// A text in single quotes is UTF-8 made OEM; any other is taken as it is.
std::string textArg(const std::string& word) {
  // Only the opening quote is tested here; checking the rest of the quoted form is left to
  // demoOemText.
  return word.size() >= 2 && word.front() == '\'' ? demoOemText(word) : word;
}

// Returns kSedNoBinding after printing the library's error text, so callers only have to turn that
// value into exit status 1.
int32_t bindOrSay(int compileOff) {
  const int32_t handle = sedCreate(compileOff);
  if (handle == kSedNoBinding) std::printf("%s\n", sedError().c_str());
  std::fflush(stdout);
  return handle;
}

int create(const std::vector<std::string>& args) {
  int compileOff = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // The one option may be repeated without further effect; anything else is a usage error before
    // a binding is made.
    if (args[i] != "--run-menu") throw DemoUsage("unknown sed-create option: " + args[i]);
    compileOff = 1;
  }
  const int32_t handle = bindOrSay(compileOff);
  if (handle == kSedNoBinding) return 1;
  sedFree(handle);
  return 0;
}

int operation(const std::vector<std::string>& args) {
  if (args.size() < 4 || args.size() > 5) throw DemoUsage("sed-op needs OP ARG TEXT [TEXT2]");
  const long op = demoNumber(args[1]);
  const auto argument = static_cast<int32_t>(demoNumber(args[2]));
  const std::string text = textArg(args[3]);
  // A missing second text is passed as an empty string, never as a null pointer.
  const std::string text2 = args.size() > 4 ? textArg(args[4]) : "";
  const int32_t handle = bindOrSay(0);
  if (handle == kSedNoBinding) return 1;
  SedAnswer answer;
  const bool done =
      sedOp(handle, static_cast<int>(op), argument, text.c_str(), text2.c_str(), &answer);
  // A refused operation still exits with 0: the outcome is in the printed line, "answer 0" or
  // "answer 1", and status 1 is kept for a failed binding.
  std::printf("answer %d", done ? 1 : 0);
  // The answer's handle and text are read only after success and only for the operation that
  // yields them.
  if (op == kSedOpCreate && done) std::printf(" %d", answer.handle);
  if (op == kSedOpCurrentFile && done) std::printf(" %s", answer.text.c_str());
  std::printf("\n");
  std::fflush(stdout);
  if (op == kSedOpCreate && done) sedFree(answer.handle);
  sedFree(kSedNoBinding);
  return 0;
}

int encode(const std::vector<std::string>& args) {
  if (args.size() < 5 || args.size() > 6)
    throw DemoUsage("sed-encode needs OP ARG HANDLE TEXT [TEXT2]");
  const std::string text2 = args.size() > 5 ? textArg(args[5]) : "";
  const std::string body = sedRequestBody(
      static_cast<int>(demoNumber(args[1])), static_cast<int32_t>(demoNumber(args[2])),
      static_cast<uint32_t>(demoNumber(args[3])), textArg(args[4]).c_str(), text2.c_str());
  // The unsigned char matters: a byte 0xe9 prints as "e9", while a negative signed char would be
  // widened and print as "ffffffe9".
  for (const unsigned char c : body) std::printf("%02x", c);
  std::printf("\n");
  return 0;
}

int edit(const std::vector<std::string>& args) {
  bool errors = false;
  std::string file;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--errors")
      errors = true;
    else if (file.empty())
      file = args[i];
    else
      throw DemoUsage("sed-edit takes one file");
  }
  // The hook and the console come before the break handling, and the teardown below runs in the
  // reverse order.
  termDirectCallMode = directCalls;
  conOpen(-1);
  ctrlBrkInit();
  int result = 0;
  {
    // Declared before the editor, which gets a pointer to it: locals are destroyed in reverse, so
    // the list outlives the editor. The enclosing block ends both before the console closes.
    TKTLErrorsList list;
    if (errors) {
      list.add({1, 3, 7, "a.mac", "missing END", true});
      list.add({2, 10, 1, "b.mac", "unknown name", true});
    }
    std::unique_ptr<TKTLRemoteEditor> editor(remoteEditorNew());
    if (!editor) {
      // This early return skips the teardown after the block, so it is repeated here; the error
      // text is printed once the console is closed.
      ctrlBrkDone();
      conClose();
      std::printf("%s\n", sedError().c_str());
      return 1;
    }
    editor->setErrors(&list);
    // Without a file argument the editor gets a null name, not an empty one.
    result = editor->run(file.empty() ? nullptr : file.c_str(), nullptr, 0, kEditorModeEditable);
  }
  ctrlBrkDone();
  conClose();
  std::printf("result %d\n", result);
  return 0;
}

int designer(const std::vector<std::string>& args) {
  std::string text;
  if (args.size() == 3 && args[1] == "--send")
    text = textArg(args[2]);
  else if (args.size() != 1)
    throw DemoUsage("designer takes [--send TEXT]");
  const bool started = args.size() == 3 ? designerSend(text.c_str()) : designerStart();
  const intptr_t process = designerProcess();
  // The process decides the exit status, not started: with a process present but a false answer,
  // the line says "(not reached)" and the status is still 0.
  if (!process) {
    std::printf("no designer\n");
    return 1;
  }
  // The wait is evaluated before printf writes, so nothing appears until the designer has ended;
  // the number is what the wait answers.
  std::printf("designer %s%d\n", started ? "" : "(not reached) ",
              extAppWait(process, kExtAppInfinite, false));
  return 0;
}

}  // namespace

bool demoSedCommand(const std::vector<std::string>& args, int* status) {
  // An empty command line has no args[0] to look at and is left to others, with status untouched.
  if (args.empty()) return false;
  const std::string& name = args[0];
  if (name == "sed-create")
    *status = create(args);
  else if (name == "sed-op")
    *status = operation(args);
  else if (name == "sed-encode")
    *status = encode(args);
  else if (name == "sed-edit")
    *status = edit(args);
  else if (name == "designer")
    *status = designer(args);
  else
    return false;
  return true;
}
