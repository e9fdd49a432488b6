// condemo's printing and report commands (see demoprint.h).
#include "demoprint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ktexception.h"
#include "demoargs.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/front/edfnames.h"
#include "edit/print/edprint.h"
#include "edit/print/edprintmodes.h"
#include "edit/report/report.h"
#include "edit/win/editwin.h"
#include "files/fssysname.h"
#include "ui/con/conopen.h"

namespace {

// The key code handed to edPrintWindow for an ordinary print; with --external the external print
// key takes its place.
constexpr int kKeyF7 = 321;

// A plain argument or a quoted one, in the suite's OEM layout.
std::string oemArg(const std::string& word) {
  // The length test keeps a lone quote mark from counting as both the opening and the closing one;
  // such a word is converted as plain text.
  if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'') return demoOemText(word);
  try {
    return fsUtf8ToCp(word, cpKtOem);
  } catch (const KTException&) {
    throw DemoUsage("text outside the OEM layout: " + word);
  }
}

// Refuses a text that doesn't fit instead of cutting it. The terminating zero needs a byte too, so
// a field of 10 bytes takes at most 9 characters; the copy of size() + 1 bytes includes that zero.
void copyText(char* to, size_t size, const std::string& text, const char* what) {
  if (text.size() >= size) throw DemoUsage(std::string(what) + " too long");
  std::memcpy(to, text.c_str(), text.size() + 1);
}

int externalPrint(const char* fileName, FILE* output, int value) {
  return std::fprintf(output, "external %s %d", fileName, value) < 0 ? -1 : 0;
}

int print(const std::vector<std::string>& args) {
  if (args.size() < 3) throw DemoUsage("print needs a file and a device");
  // A copy, so the options change the shared settings only where the --file branch stores them
  // back.
  PrintSettings s = printSettings();
  copyText(s.device, sizeof s.device, oemArg(args[2]), "device");
  bool byName = false, external = false, block = false;
  long first = 0, last = 0;
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& o = args[i];
    // An option that lacks its value fails the count test, falls through the chain and is reported
    // as unknown. Each ++i below steps over a value so that it isn't read as an option.
    if (o == "--init" && i + 1 < args.size()) {
      copyText(s.initSequence, sizeof s.initSequence, oemArg(args[++i]), "init sequence");
    } else if (o == "--copies" && i + 1 < args.size()) {
      const long n = demoNumber(args[++i]);
      if (n < 0 || n > 255) throw DemoUsage("copies out of range");
      s.copiesAcross = static_cast<uint8_t>(n);
    } else if (o == "--ff") {
      s.formFeed = 1;
    } else if (o == "--block" && i + 2 < args.size()) {
      block = true;
      first = demoNumber(args[++i]);
      last = demoNumber(args[++i]);
      // Equal line numbers are accepted; a reversed pair is not.
      if (first < 0 || last < first) throw DemoUsage("bad block lines");
    } else if (o == "--banner" && i + 1 < args.size()) {
      const std::string banner = oemArg(args[++i]);
      const size_t slash = banner.rfind('/');
      const std::string folder = slash == std::string::npos ? "" : banner.substr(0, slash);
      copyText(s.bannerFolder, sizeof s.bannerFolder, folder, "banner folder");
      // For "forms/top.txt" the slash is at 5, giving folder "forms" and name "top.txt". Without a
      // slash, rfind answers npos, and npos + 1 wraps to 0, so the whole text becomes the name and
      // the folder stays empty.
      copyText(s.bannerName, sizeof s.bannerName, banner.substr(slash + 1), "banner name");
    } else if (o == "--file") {
      byName = true;
    } else if (o == "--external") {
      external = true;
      edSetExternalPrint(externalPrint);
    } else {
      throw DemoUsage("unknown print option: " + o);
    }
  }
  const std::string file = oemArg(args[1]);
  if (byName) {
    // edPrintFile has no settings parameter, so the assembled settings must be in the shared ones
    // before the call; the window print below receives them as an argument.
    printSettings() = s;
    return edPrintFile(file.c_str(), external) == 0 ? 0 : 1;
  }
  EditWindow* w = edwCreate(0, 0, 80, 25, file.c_str(), kEdwCreateViewer);
  if (!w) {
    std::fprintf(stderr, "condemo: cannot open %s\n", args[1].c_str());
    return 1;
  }
  TextDoc* doc = w->document;
  if (block) {
    // The order matters: the block begins at the cursor's line, so the cursor goes to the first
    // line before docBeginBlock and to the last one before docExtendBlock.
    docGoto(doc, static_cast<int32_t>(first), 0);
    docBeginBlock(doc, kBlockLines);
    docGoto(doc, static_cast<int32_t>(last), 0);
    docExtendBlock(doc);
  }
  const int rc = edPrintWindow(w, &s, external ? kEdPrintExternalKey : kKeyF7);
  // The result was kept in rc because the window has to live through the print and is freed before
  // returning.
  edwFree(w);
  return rc == 0 ? 0 : 1;
}

// Set by the settings-saved hook, which has no context argument, and read by printModes once the
// panel is done.
bool savedCalled = false;

// Fills the caller's buffers without knowing their sizes: with the terminating zeros they need at
// least 6 and 7 bytes.
void choosePreset(char* name, char* sequence) {
  std::strcpy(name, "EPSON");
  std::strcpy(sequence, "<ESC>@");
}

void settingsSaved(const PrintSettings*) { savedCalled = true; }

std::string shownText(const char* oem) { return fsCpToUtf8(oem, cpKtOem); }

int printModes(const std::vector<std::string>& args) {
  bool plain = false;
  PrintSettings s = printSettings();
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& o = args[i];
    if (o == "--plain") {
      plain = true;
    } else if (o == "--preset") {
      edSetPresetChooser(choosePreset);
    } else if (o == "--device" && i + 1 < args.size()) {
      copyText(s.device, sizeof s.device, oemArg(args[++i]), "device");
    } else if (o == "--copies" && i + 1 < args.size()) {
      const long n = demoNumber(args[++i]);
      if (n < 0 || n > 255) throw DemoUsage("copies out of range");
      s.copiesAcross = static_cast<uint8_t>(n);
    } else {
      throw DemoUsage("unknown printmodes option: " + o);
    }
  }
  // Installed before the panel runs, otherwise a save made in it would go unnoticed.
  edSetSettingsSaved(settingsSaved);
  conOpen(-1);
  const int answer = plain ? edPrintModesPlain(&s) : edPrintModes(&s, true);
  // The console is closed first, so the lines below go to ordinary output and not into the panel's
  // screen.
  conClose();
  std::printf("answer=%d\ndevice=%s\ncopies=%d\nformfeed=%d\npreset=%s\ninit=%s\n", answer,
              shownText(s.device).c_str(), s.copiesAcross, s.formFeed,
              shownText(s.initPreset).c_str(), shownText(s.initSequence).c_str());
  std::printf("bannerfolder=%s\nbannername=%s\neditor=%s\nslot2=%s\n",
              shownText(s.bannerFolder).c_str(), shownText(s.bannerName).c_str(),
              shownText(s.externalEditor).c_str(), shownText(edCurrentName2().c_str()).c_str());
  // Compares the shared settings with the local copy the panel worked on: "yes" means the two
  // agree after the panel, whatever it answered.
  std::printf("current=%s\n%s", printSettingsEqual(printSettings(), s) ? "yes" : "no",
              savedCalled ? "saved\n" : "");
  return 0;
}

int report(const std::vector<std::string>& args) {
  // The -1 values mark the options that must be given: the range check below refuses them, so
  // leaving one out ends in the usage error. Width and blank have usable defaults.
  long page = -1, bandLines = -1, bands = -1, width = 40, blank = 0;
  bool centre = false, withText = false;
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& o = args[i];
    const bool value = i + 1 < args.size();
    if (o == "--page" && value)
      page = demoNumber(args[++i]);
    else if (o == "--band-lines" && value)
      bandLines = demoNumber(args[++i]);
    else if (o == "--bands" && value)
      bands = demoNumber(args[++i]);
    else if (o == "--width" && value)
      width = demoNumber(args[++i]);
    else if (o == "--blank" && value)
      blank = demoNumber(args[++i]);
    else if (o == "--centre")
      centre = true;
    else if (o == "--text" && value) {
      withText = true;
      text = oemArg(args[++i]);
    } else {
      throw DemoUsage("unknown report option: " + o);
    }
  }
  // The upper limits keep the later narrowing casts exact: band lines and blank go into uint8_t,
  // width into int16_t.
  if (page < 0 || bandLines < 1 || bandLines > 100 || bands < 0 || width < 1 || width > 1000 ||
      blank < 0 || blank > 255)
    throw DemoUsage("report needs --page N >= 0, --band-lines 1..100, --bands K >= 0");
  char* output = nullptr;
  size_t outputSize = 0;
  // The report is collected in memory because it comes out in the OEM layout and has to become
  // UTF-8 before it is printed.
  FILE* stream = open_memstream(&output, &outputSize);
  if (!stream) return 1;
  // The former stream is remembered and put back before the memory stream is closed, so the report
  // code isn't left with a closed stream.
  FILE* before = repSetStream(stream);
  static const char kPage[] = "Page";
  RepField headerFields[] = {{kRepText, kPage, 0, 0, 0, 4, 0, nullptr},
                             {1, nullptr, 0, 5, 0, 4, 0, nullptr}};
  RepBand header{headerFields, 2, 0, 0, 0, 0, 0};
  Report* r = repNew(static_cast<int>(width), static_cast<int>(page), &header, 1);
  // A failed repNew gives answer 1, which skips both the bands and the text and becomes exit
  // status 1.
  int answer = r ? 0 : 1;
  std::vector<std::string> lines;
  std::vector<RepField> fields;
  for (long b = 0; b < bands && !answer; ++b) {
    lines.clear();
    fields.clear();
    for (long l = 0; l < bandLines; ++l)
      lines.push_back("band " + std::to_string(b + 1) + " line " + std::to_string(l + 1));
    // A second loop on purpose: the fields keep c_str() pointers, and a push_back that makes lines
    // grow could move the strings and leave earlier pointers dangling. All the strings must exist
    // before the first pointer is taken.
    for (long l = 0; l < bandLines; ++l)
      fields.push_back({kRepText, lines[static_cast<size_t>(l)].c_str(), 0, 0,
                        static_cast<int16_t>(l), static_cast<int16_t>(width), 0, nullptr});
    RepBand band{fields.data(),
                 static_cast<uint8_t>(fields.size()),
                 static_cast<uint8_t>(blank),
                 static_cast<uint8_t>(centre),
                 0,
                 0,
                 0};
    answer = repPrintBand(r, &band);
  }
  if (withText && !answer) {
    std::vector<std::string> words;
    // Each bar becomes a word of its own: "one|two" gives "one", "|", "two", and "a||b" has an
    // empty word between its two bars. For the last piece bar is npos, and the oversized length
    // makes substr take the rest.
    for (size_t at = 0;;) {
      const size_t bar = text.find('|', at);
      words.push_back(text.substr(at, bar - at));
      if (bar == std::string::npos) break;
      words.push_back("|");
      at = bar + 1;
    }
    // The band holds its field count in a uint8_t, so 256 words would wrap to 0.
    if (words.size() > 255) throw DemoUsage("too many words in --text");
    fields.clear();
    for (const std::string& word : words)
      fields.push_back({kRepText, word.c_str(), 0, 0, 0,
                        static_cast<int16_t>(std::min<size_t>(word.size(), 1000)), 0, nullptr});
    RepBand band{fields.data(), static_cast<uint8_t>(fields.size()), 0, 0, 0, 0, 0};
    answer = repPrintBandText(r, &band);
  }
  repFree(r);
  repSetStream(before);
  std::fclose(stream);
  // The buffer pointer and size are final only after fclose. The length is passed on explicitly,
  // so the text isn't cut at a zero byte, and the buffer must be released with free.
  const std::string utf8 = fsCpToUtf8(std::string(output, outputSize), cpKtOem);
  std::free(output);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  return answer ? 1 : 0;
}

}  // namespace

bool demoPrintCommand(const std::vector<std::string>& args, int* status) {
  // Guards the args[0] reads below.
  if (args.empty()) return false;
  if (args[0] == "print") {
    *status = print(args);
  } else if (args[0] == "printmodes") {
    *status = printModes(args);
  } else if (args[0] == "report") {
    *status = report(args);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
