// TKtlChanel, GetNamedChanel and TRcwSite as a script sees them over the
// test KTCOM runtime: the channel record the runtime receives field by
// field, the properties written back, configurations loaded, failures.
#include <string>
#include <vector>

#include "ktcomscript.h"

namespace ktcomchan_test {

const char kNew[] = "VAR ch = GenObject(\"TKtlChanel\");\n";

// The record of a channel made from an object with nothing set.
const char kBare[] =
    "v=5 protocol=1 server='.' keyPath=- pipe=- ip=- spx=- nb=- lana=0 port=0 term=1 user=- "
    "domain=- pwd=- hostApp=- userGiven=0 f1=- f2=- f3=- sbPwd=- master=-:0 skip=- check=0 "
    "cni=0 mac=000000000000 ip4=0.0.0.0 comp='' uname=''";

std::string chan(const std::string& rest) { return kNew + rest; }
std::string call(int slot, const std::string& name, const std::string& record) {
  return "KTCOM channel " + std::to_string(slot) + " " + name + ": " + record + "\n";
}

TEST(KtcomChanel, ConnectFillsTheRecordWithItsDefaults) {
  const std::string s = chan(
      "ch.Protocol = 3; ch.Connect(); PrintLn(ch.Protocol, \" \", ch.Server, \" \", "
      "ch.Connected);\n");
  expectRuns({{s.c_str(), "1 . True\r\n" + call(23, "", kBare)}});
}

// Protocol 1, 2, 4 and 8 go as they are; another number goes as 1 and the
// property keeps 1; a value of another type goes as 1.
TEST(KtcomChanel, OnlyTheKnownProtocolsGoAsTheyAre) {
  const struct {
    const char* value;
    int sent;
  } cases[] = {{"1", 1}, {"2", 2},  {"4", 4},  {"8", 8},    {"0", 1},
               {"3", 1}, {"16", 1}, {"-2", 1}, {"\"4\"", 1}};
  std::vector<std::string> sources;
  std::vector<Row> rows;
  for (const auto& c : cases)
    sources.push_back(
        chan(std::string("ch.Protocol = ") + c.value + "; ch.Connect(); PrintLn(ch.Protocol);\n"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string record = kBare;
    record.replace(record.find("protocol=1"), 10, "protocol=" + std::to_string(cases[i].sent));
    rows.push_back(
        {sources[i].c_str(), std::to_string(cases[i].sent) + "\r\n" + call(23, "", record)});
  }
  expectRuns(rows);
}

TEST(KtcomChanel, EveryPropertyReachesItsField) {
  const std::string all = chan(
      "ch.Init(\"srv\", 4, 7, \"pipe\", \"key\", \"bob\", \"dom\", \"secret\", 1500, \"1.1.1.1\", "
      "\"spx\", \"nb\", 2, \"happ\");\n"
      "ch.sbF1 = \"a\"; ch.sbF2 = \"b\"; ch.sbF3 = \"c\"; ch.sbPwd = \"p\"; ch.masterHost = "
      "\"m\";\n"
      "ch.masterPort = 9; ch.skipList = \"s\"; ch.checkServerVersion = 3;\n"
      "ch.UseClntNetInfo = 1; ch.CNI_MAC = \"0a:1B:2c:3d:4e:5f\"; ch.CNI_IP4 = \"10.1.2.3\";\n"
      "ch.CNI_CompName = \"PC7\"; ch.CNI_UserName = \"bob.b\";\n"
      "PrintLn(ch.Connect());\n");
  // Init ignores arguments of the wrong type; the user-given flag follows
  // the user text.
  const std::string wrong = chan("ch.Init(5, \"x\", \"y\", 1, 2, \"\"); ch.Connect();\n");
  // The client's details stay out while UseClntNetInfo is 0.
  const std::string off = chan(
      "ch.UseClntNetInfo = 0; ch.CNI_MAC = \"01:02:03:04:05:06\"; ch.CNI_IP4 = \"1.2.3.4\";\n"
      "ch.CNI_CompName = \"PC\"; ch.Connect();\n");
  const std::string init16 = chan(
      "ch.Init(\"s\", 2, 3, \"p\", \"k\", \"u\", \"d\", \"w\", 4, \"i\", \"x\", \"n\", 5, "
      "\"h\", \"nm\", 6); ch.Connect();\n");
  const std::string init16Record =
      "v=5 protocol=2 server='s' keyPath='k' pipe='p' ip='i' spx='x' nb='n' lana=5 port=4 term=3 "
      "user='u' domain='d' pwd='w' hostApp='h' userGiven=1 f1=- f2=- f3=- sbPwd=- master=-:0 "
      "skip=- check=6 cni=0 mac=000000000000 ip4=0.0.0.0 comp='' uname=''";
  std::string wrongRecord = kBare;
  wrongRecord.replace(wrongRecord.find("user=-"), 6, "user=''");
  expectRuns(
      {{all.c_str(),
        "True\r\n" +
            call(23, "",
                 "v=5 protocol=4 server='srv' keyPath='key' pipe='pipe' ip='1.1.1.1' spx='spx' "
                 "nb='nb' lana=2 port=1500 term=7 user='bob' domain='dom' pwd='secret' "
                 "hostApp='happ' userGiven=1 f1='a' f2='b' f3='c' sbPwd='p' master='m':9 skip='s' "
                 "check=3 cni=1 mac=0a1b2c3d4e5f ip4=10.1.2.3 comp='PC7' uname='bob.b'")},
       {wrong.c_str(), call(23, "", wrongRecord)},
       {off.c_str(), call(23, "", kBare)},
       // The last two of Init's sixteen are the name and the version check.
       {init16.c_str(), call(36, "nm", init16Record)}});
}

// The client names are cut to their arrays (30 and 256 characters).
TEST(KtcomChanel, LongClientNamesAreCut) {
  const std::string s =
      chan("ch.UseClntNetInfo = 5; ch.CNI_CompName = \"" + std::string(40, 'c') +
           "\"; ch.CNI_UserName = \"" + std::string(300, 'u') + "\"; ch.Connect();\n");
  std::string record = kBare;
  record.replace(record.find("cni=0"), 5, "cni=5");
  record.replace(record.find("comp=''"), 7, "comp='" + std::string(30, 'c') + "'");
  record.replace(record.find("uname=''"), 8, "uname='" + std::string(256, 'u') + "'");
  expectRuns({{s.c_str(), call(23, "", record)}});
}

// A Name opens the named channel (environment version above 9), else a
// new channel is made; the runtime's replaced texts, port and protocol
// come back.
TEST(KtcomChanel, NamedChannelsAndTheTextsTheRuntimeReplaced) {
  const std::string named = chan("ch.Name = \"main\"; ch.Connect(); PrintLn(ch.Name);\n");
  const std::string back = chan(
      "ch.Server = \"srv\"; ch.Connect();\n"
      "PrintLn(ch.Protocol, \" \", ch.Server, \" \", ch.Port, \" \", ch.Ip, \" \", "
      "ch.PipeName);\n");
  std::string srv = kBare;
  srv.replace(srv.find("server='.'"), 10, "server='srv'");
  const std::vector<std::string> replaced = {
      "--ktcom-set", "server=far",  "--ktcom-set", "port=99",     "--ktcom-set",
      "ip=1.2.3.4",  "--ktcom-set", "protocol=8",  "--ktcom-set", "pipe=pp"};
  expectRuns(
      {{named.c_str(), "main\r\n" + call(36, "main", kBare)},
       {named.c_str(),
        "main\r\n" + call(23, "", kBare),
        0,
        nullptr,
        nullptr,
        {"--ktcom-set", "version=9"}},
       {back.c_str(), "8 far 99 1.2.3.4 pp\r\n" + call(23, "", srv), 0, nullptr, nullptr, replaced},
       {back.c_str(), "1 srv 0 Undefined Undefined\r\n" + call(23, "", srv)}});
}

TEST(KtcomChanel, AConnectedChannelIsNotMadeAgainAndAFailureIsError42) {
  const std::string twice = chan("PrintLn(ch.Connect()); PrintLn(ch.Connect());\n");
  const std::string fails = chan("PrintLn(ch.Connected);\nch.Connect();\n");
  expectRuns({{twice.c_str(), "True\r\nTrue\r\n" + call(23, "", kBare)},
              {fails.c_str(),
               "False\r\n@(3): ERROR 42: Ошибка выполнения Create channel\n" + call(23, "", kBare),
               2,
               nullptr,
               nullptr,
               {"--ktcom-set", "code=7"}}});
}

// LoadConfig refills every property but Name from the configuration; the
// server version check only when it is set.
TEST(KtcomChanel, LoadConfigRefillsThePropertiesButName) {
  const std::string s = chan(
      "ch.Name = \"keep\"; ch.Spx = \"gone\"; ch.checkServerVersion = 5;\n"
      "PrintLn(ch.LoadConfig(\"cfg\"));\n"
      "PrintLn(ch.Name, \"|\", ch.Protocol, \"|\", ch.Server, \"|\", ch.KeyPath, \"|\", "
      "ch.PipeName, "
      "\"|\", ch.Ip, \"|\", ch.Spx, \"|\", ch.Lana, \"|\", ch.Port, \"|\", ch.TermNumber);\n"
      "PrintLn(ch.User, \"|\", ch.Domain, \"|\", ch.PassWord, \"|\", ch.HostApp, \"|\", ch.sbF1, "
      "\"|\", ch.sbF2, \"|\", ch.masterHost, \"|\", ch.masterPort, \"|\", ch.checkServerVersion);\n"
      "PrintLn(ch.UseClntNetInfo, \"|\", ch.CNI_MAC, \"|\", ch.CNI_IP4, \"|\", ch.CNI_CompName, "
      "\"|\", ch.CNI_UserName);\n");
  const std::string check = chan("ch.LoadConfig(\"cfg\"); PrintLn(ch.checkServerVersion);\n");
  const std::string fails = chan("ch.Server = \"s\"; PrintLn(ch.LoadConfig(\"x\"), ch.Server);\n");
  std::string asked = kBare;
  asked.replace(asked.find("protocol=1 server='.'"), 21, "protocol=0 server=-");
  asked.replace(asked.find("term=1"), 6, "term=0");
  expectRuns({{s.c_str(),
               "True\r\n"
               "keep|2|cfgsrv|keys|cfgpipe|10.0.0.9|Undefined|3|2001|4\r\n"
               "ivan|Undefined|cfgpwd|app|Undefined|f2|master|77|Undefined\r\n"
               "1|0A:1B:2C:D3:E4:F5|192.168.0.7|HOST1|ivan.p\r\n" +
                   call(25, "cfg", asked)},
              {check.c_str(),
               "6\r\n" + call(25, "cfg", asked),
               0,
               nullptr,
               nullptr,
               {"--ktcom-set", "load-check=6"}},
              {fails.c_str(),
               "Falses\r\n" + call(25, "x", asked),
               0,
               nullptr,
               nullptr,
               {"--ktcom-set", "load-code=9"}}});
}

TEST(KtcomChanel, GetNamedChanelGivesAConnectedObject) {
  const char* s = "VAR c = GetNamedChanel(\"far\");\nPrintLn(c.Name, \" \", c.Connected);\n";
  const char* none = "PrintLn(ValType(GetNamedChanel(\"far\")));\n";
  expectRuns(
      {{s, "far True\r\nKTCOM channel 36 far: \n"},
       {none, "0\r\n", 0, nullptr, nullptr, {"--ktcom-set", "version=9"}},
       {none, "0\r\nKTCOM channel 36 far: \n", 0, nullptr, nullptr, {"--ktcom-set", "code=3"}}});
}

// The site's methods hand their text to the host and answer 0; a value
// that is no text sends nothing.
TEST(KtcomChanel, TheSiteSendsTextsToTheHost) {
  expectRuns({{"VAR s = GenObject(\"TRcwSite\");\n"
               "PrintLn(s.OnMessage(\"m\"), s.OnErrPrint(\"e\"), s.OnPrint(\"p\"));\n"
               "PrintLn(s.OnMessage(5), s.OnErrPrint(), s.OnPrint(1.5), s.OnTrace(TRUE));\n",
               "pERRPRINT: e\nSTATUS: m\n000\r\n0000\r\n"},
              {"VAR s = GenObject(\"TRcwSite\"); s.OnMsgBox(\"box\"); s.OnMsgBox(1);\n", "box\n"},
              // Traces go to the host only while a debugger is attached.
              {"VAR s = GenObject(\"TRcwSite\"); PrintLn(s.OnTrace(\"t\"));\n", "0\r\n"}});
}

}  // namespace ktcomchan_test

namespace ktcomchan_test {

// CreateObject with a channel object as its where-parameter connects the
// channel first and makes the object over it; a channel that cannot be
// made stops the call with its error.
TEST(KtcomChanel, CreateObjectGoesOverAChannelObject) {
  const std::string over = chan(
      "VAR o = CreateObject(\"ktcomtest\", \"TTestObj\", \"\", ch);\n"
      "PrintLn(ch.Connected, \" \", o.Twice(2));\n");
  const std::string fails =
      chan("VAR o = CreateObject(\"ktcomtest\", \"TTestObj\", \"\", ch);\nPrintLn(\"after\");\n");
  expectRuns({{over.c_str(), "True 4\r\n" + call(23, "", kBare)},
              {fails.c_str(),
               "@(2): ERROR 42: Ошибка выполнения Create channel\n" + call(23, "", kBare),
               2,
               nullptr,
               nullptr,
               {"--ktcom-set", "code=7"}}});
}

}  // namespace ktcomchan_test
