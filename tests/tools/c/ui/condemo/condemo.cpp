// condemo [--fill CH ATTR] SUB ARGS: opens the console, fills it when asked,
// runs one sub-command and prints its results on standard output.
//   open MODE     conOpen(MODE); prints "<ScreenMode> <cols> <rows>"
//   cursor SHAPE  conSetCursorShape(SHAPE); prints conGetCursor's code
//   draw SCRIPT   runs "OP ARG ...; ..." (see demodraw.h)
//   getkey        closes the console after conGetKey and prints its code
//   keys [--keymap] [--count N]
//                 reads codes by keyRead (after conLoadKeyMap(32, 4, 3) with
//                 --keymap) until N codes or the input ends, shows the codes
//                 read so far on the top row, and at exit, whatever ends it,
//                 closes the console and prints them on one line
//   keyqueue N    pushes N codes and prints how many keyPop gives back
//   exitorder, exitopen, throw, abort: the application core (see demoapp.h)
//   terminfo, reskind, restype, timer, helpresolve, dbtname: demotools.h
//   chmpage, helpctx, help, helpfile, resinfo: demohelp.h
//   links, uicolor, colorset, panelmode: demopanel.h
//   panel, status, waitwin, progress: demoengine.h
//   valtext, valfrom, valcheck, edit: demofield.h
//   msgwin, msgbox, ask, input, info, brkexit: demodialog.h
//   menuexport, keyname, hotkeys, menudemo: demomenu.h
//   loadpanel, fmtname, calcop: demoresource.h
//   calc: democalc.h
//   list: demolist.h
//   arraylist: demoarraylist.h
//   doc: demodoc.h
//   print, printmodes, report: demoprint.h
//   flttest, sqllit, sqlcond, sqlbind: demofilter.h
//   mkdemo, browse, dump, count, recdel, recset, crc32, showerror, trnmgr:
//                 demobrowse.h
//   mkregistry, reg, showreg, station: demosess.h
//   toolsini, ver, vercmp, msgdefault, mkusermsg, usertext, usermsg,
//                 usermsgbrowse, editopen, fmtcheck: demomsg.h
//   mkoper, login, passwd, mkitem, mkparm, mkentry, menu, load-item,
//                 run-item, borrow, delmenu: demooper.h
//   filehist, filehist-show, choose-view: demochoose.h
//   audit-create, audit-write, audit-check, rec-patch: demoaudit.h
//   mktypeac, typemenu, typepick, typeview, monitor, mkescseq, escseq,
//                 escseq-get, mknamealg, namealg-get, algdict: demodict.h
//   copy-local, info-local, list-local, findfirst, term-copy, expand: demofiles.h
//   win: demowin.h; edkeys: demoedkeys.h; frontend: demofront.h; editor: demoeditor.h;
//   sed-create, sed-op, sed-encode, sed-edit, designer: demosed.h
//   release       lends the console as to a child program (conRelease),
//                 prints "released", reads one line from standard input,
//                 takes the console back (conResume), then works as getkey
// Every sub-command but open opens with -1 (the size as found).  Bad
// arguments print the usage and exit with 2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demoapp.h"
#include "demoargs.h"
#include "demoarraylist.h"
#include "demoaudit.h"
#include "demobrowse.h"
#include "democalc.h"
#include "demodialog.h"
#include "demodict.h"
#include "demodoc.h"
#include "demodraw.h"
#include "demoeditor.h"
#include "demosed.h"
#include "demoedkeys.h"
#include "demoengine.h"
#include "demofield.h"
#include "demofiles.h"
#include "demofilter.h"
#include "demofront.h"
#include "demohelp.h"
#include "demolist.h"
#include "demomenu.h"
#include "demopanel.h"
#include "demoprint.h"
#include "demoresource.h"
#include "demomsg.h"
#include "demooper.h"
#include "demochoose.h"
#include "demoopertree.h"
#include "demosess.h"
#include "demotools.h"
#include "demowin.h"
#include "ui/con/concursor.h"
#include "ui/con/coninput.h"
#include "ui/con/conkeymap.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"

namespace {

const char kUsage[] =
    "usage: condemo [--fill CH ATTR] SUB ARGS\n"
    "  open MODE | cursor SHAPE | draw \"OP ARG ...; ...\" | getkey\n"
    "  keys [--keymap] [--count N] | keyqueue N | release\n"
    "  exitorder [LIMIT] | exitopen LIB | throw KIND [VALUE] | abort LEVEL CODE\n"
    "  terminfo | reskind KIND CODE | restype TYPE CODE | timer PERIOD STEP TOTAL\n"
    "  helpresolve [--tooldir DIR] NAME ID | dbtname --tooldir DIR NAME\n"
    "  chmpage N [CONTEXT] | helpctx TEXT | help LIB TOPIC\n"
    "  helpfile [--lib LIB] FILE TOPIC [CONTEXT] | resinfo [--context TEXT]\n"
    "  links grid C R | links row N | uicolor FLAGS ELEMENT WORD | colorset TABLE SET\n"
    "  panelmode M1 M2 | panel 'X1 Y1 X2 Y2 FLAGS [STYLE]' ITEM...\n"
    "  status TEXT | waitwin TEXT | progress TOTAL... COUNT\n"
    "  valtext TYPE VALUE WIDTH DEC [--edit] [--state S] | valfrom TYPE DEC TEXT\n"
    "  valcheck TYPE DEC WIDTH TEXT [--state S]\n"
    "  edit TYPE VALUE --width W [--len L] [--picture P]\n"
    "  msgwin [--help LIB CONTEXT] DEFAULT WIDTH [BUTTON...] -- LINE...\n"
    "  msgbox TEXT | ask [--silent] TEXT DEFAULT\n"
    "  input PROMPT TYPE LEN WIDTH [VALUE] | info LINE... | brkexit\n"
    "  menuexport BODYFILE NAME [VERSION] | keyname KEY WIDTH TEXT | hotkeys TEXT...\n"
    "  menudemo [LIB NAME]\n"
    "  loadpanel LIB NAME [--list] | fmtname PICTURE WIDTH TYPE LEN | calcop A OP B\n"
    "  calc [--field TYPE VALUE]\n"
    "  list --count N [--rows R] [--top T --cur C] [--pagewise] [--value I=TEXT]\n"
    "       [--count-callbacks]\n"
    "  arraylist N [--marks] [--keep-empty]\n"
    "  doc [--ro] [--enc E] [--table N] FILE CMD...\n"
    "  flttest TYPE DEC OP VALUE COLVALUE... | sqllit TYPE DEC VALUE [--like] [--upper]\n"
    "  sqlcond TYPE DEC OP VALUE COLUMN | sqlbind TYPE DEC OP VALUE COLUMN\n"
    "  copy-local SRC DST | info-local FILE | term-copy SRC DST | findfirst PATTERN\n"
    "  list-local MASK [WHAT] [--delete] [--sort K] [--folders-first]\n"
    "  expand TEXT [--pool LIST] [--macro LIST] [--exec|--text|--work|--db DIR]\n"
    "  ask-overwrite [--silent] MODE [SRC DST]\n"
    "  term-sync SETTINGS TERMDIR [--mode N] [--record MODE TIME] [--break-at N]\n"
    "  mkdemo DIR N | dump FILE | count FILE | crc32 FILE | hdrcells LIB PANEL\n"
    "  browse [--key N] [--menu] [--edit] [--settings] [--pick] [--sort]\n"
    "         [--filter COL OP VALUE]... [--at-f2 \"COMMAND WORDS\"]... FILE\n"
    "  sfsave FILE OUT COL OP VALUE...\n"
    "  recdel FILE KEY | recset FILE KEY F=V | showerror TEXT STATUS OP FILE\n"
    "  audit-create F | audit-write F KIND TEXT [--file AFFECTED] [--trn]\n"
    "  audit-check F | rec-patch F POS OFFSET BYTE\n"
    "  bapp-start DIR | lockhold FILE KEY SEC | trn-update FILE KEY [--silent]\n"
    "  trnmgr [--load] | mkregistry DIR | showreg DIR | station\n"
    "  reg DIR SEC [--cnum] [--excl] [--leave] [--twice] [--wait] [--clean]\n"
    "  win [--hex] [--list] [--colours] [--width W] [--answer A]... FILE CMD...\n"
    "  edkeys [--ro] [--over] [--indent] [--lf] [--answer TEXT]... FILE\n"
    "  frontend [--view] FILE [FILE2]\n"
    "  editor [--view] [--create] [--fake-host] [--sign] [--designer] FILE\n"
    "  sed-create [--run-menu] | sed-op OP ARG TEXT [TEXT2]\n"
    "  sed-encode OP ARG HANDLE TEXT [TEXT2] | sed-edit [--errors] [FILE]\n"
    "  designer [--send TEXT]\n"
    "  print FILE DEVICE [--init S] [--copies N] [--ff] [--block L1 L2] [--banner F]\n"
    "        [--file] [--external]\n"
    "  printmodes [--plain] [--preset] [--device D] [--copies N]\n"
    "  report --page N --band-lines L --bands K [--centre] [--text T] [--width W]\n"
    "         [--blank B]\n"
    "numbers decimal or 0x-hex, texts UTF-8 in single quotes, spans first:end:attr\n";

std::vector<int> keysRead;

std::string keysReadLine() {
  std::string line;
  for (const int code : keysRead) line += (line.empty() ? "" : " ") + std::to_string(code);
  return line;
}

void printKeysRead() {
  conClose();
  std::printf("%s\n", keysReadLine().c_str());
  std::fflush(stdout);
}

void showKeysRead() {
  std::string line = keysReadLine();
  line.resize(std::max<std::size_t>(line.size(), conState().cols), ' ');
  conSetTextAttr(0x07);
  conWriteText(0, 0, line.c_str());
}

struct Fill {
  bool wanted = false;
  uint8_t ch = 0;
  uint8_t attr = 0;
};

void openConsole(int mode, const Fill& fill) {
  conOpen(mode);
  if (fill.wanted) conFillScreen(fill.ch, fill.attr);
}

void readKeys(const std::vector<std::string>& options, const Fill& fill) {
  bool keymap = false;
  long count = -1;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] == "--keymap") {
      keymap = true;
    } else if (options[i] == "--count" && i + 1 < options.size()) {
      count = demoNumber(options[++i]);
      if (count < 0) throw DemoUsage("negative count");
    } else {
      throw DemoUsage("unknown keys option: " + options[i]);
    }
  }
  openConsole(-1, fill);
  if (keymap) conLoadKeyMap(32, 4, 3);
  std::atexit(printKeysRead);
  while (count < 0 || static_cast<long>(keysRead.size()) < count) {
    keysRead.push_back(keyRead());
    showKeysRead();
  }
}

int run(std::vector<std::string> args) {
  if (int code = 0; demoAppCommand(args, &code)) return code;
  if (int code = 0; demoDocCommand(args, &code)) return code;
  if (int code = 0; demoBrowseCommand(args, &code)) return code;
  if (int code = 0; demoSessCommand(args, &code)) return code;
  if (int code = 0; demoDictCommand(args, &code)) return code;
  if (int code = 0; demoFilesCommand(args, &code)) return code;
  if (int code = 0; demoAuditCommand(args, &code)) return code;
  if (int code = 0; demoWinCommand(args, &code)) return code;
  if (int code = 0; demoPrintCommand(args, &code)) return code;
  if (int code = 0; demoEdKeysCommand(args, &code)) return code;
  if (int code = 0; demoFrontCommand(args, &code)) return code;
  if (int code = 0; demoEditorCommand(args, &code)) return code;
  if (int code = 0; demoSedCommand(args, &code)) return code;
  if (int code = 0; demoMsgCommand(args, &code)) return code;
  if (int code = 0; demoOperCommand(args, &code)) return code;
  if (int code = 0; demoChooseCommand(args, &code)) return code;
  if (int code = 0; demoOperTreeCommand(args, &code)) return code;
  Fill fill;
  if (args.size() >= 3 && args[0] == "--fill") {
    fill = {true, static_cast<uint8_t>(demoByte(args[1])), static_cast<uint8_t>(demoByte(args[2]))};
    args.erase(args.begin(), args.begin() + 3);
  }
  if (args.size() == 2 && args[0] == "open") {
    const int mode = conOpen(static_cast<int>(demoNumber(args[1])));
    if (fill.wanted) conFillScreen(fill.ch, fill.attr);
    std::printf("%d %d %d\n", mode, conState().cols, conState().rows);
  } else if (args.size() == 2 && args[0] == "cursor") {
    const int shape = static_cast<int>(demoNumber(args[1]));
    openConsole(-1, fill);
    conSetCursorShape(shape);
    std::printf("%d\n", conGetCursor(nullptr, nullptr));
  } else if (args.size() == 2 && args[0] == "draw") {
    openConsole(-1, fill);
    demoDraw(args[1]);
  } else if (!args.empty() && args[0] == "keys") {
    readKeys({args.begin() + 1, args.end()}, fill);
  } else if (args.size() == 2 && args[0] == "keyqueue") {
    const long pushes = demoNumber(args[1]);
    for (long i = 0; i < pushes; ++i) keyPush(static_cast<int>(1000 + i));
    int popped = 0;
    while (keyPop()) ++popped;
    std::printf("%d\n", popped);
  } else if (args.size() == 1 && (args[0] == "getkey" || args[0] == "release")) {
    openConsole(-1, fill);
    if (args[0] == "release") {
      conRelease();
      std::printf("released\n");
      std::fflush(stdout);
      char line[256];
      if (!std::fgets(line, sizeof line, stdin)) return 1;
      conResume();
    }
    const int code = conGetKey();
    conClose();
    std::printf("%d\n", code);
  } else if (demoToolsCommand(args)) {
  } else if (demoPanelCommand(args)) {
  } else if (demoEngineCommand(args)) {
  } else if (demoFieldCommand(args)) {
  } else if (demoDialogCommand(args)) {
  } else if (int status = 0; demoMenuCommand(args, &status)) {
    if (status != 0) return status;
  } else if (demoResourceCommand(args)) {
  } else if (demoCalcCommand(args)) {
  } else if (demoHelpCommand(args)) {
  } else if (demoListCommand(args)) {
  } else if (demoArrayListCommand(args)) {
  } else if (int status = 0; demoFilterCommand(args, &status)) {
    if (status != 0) return status;
  } else {
    throw DemoUsage("no such sub-command");
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run({argv + 1, argv + argc});
  } catch (const DemoUsage& bad) {
    std::fprintf(stderr, "condemo: %s\n%s", bad.what(), kUsage);
    return 2;
  }
}
