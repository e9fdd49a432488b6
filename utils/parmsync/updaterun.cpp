// UpdateRegistry's run from the arguments to the protocol viewer.
#include <mutex>

#include "ansitext.h"
#include "notices.h"
#include "parmdb.h"
#include "progresswin.h"
#include "protocol.h"
#include "registryrun.h"
#include "reports.h"
#include "runargs.h"
#include "scriptclient.h"
#include "settings.h"

namespace {

// A run is not re-entrant: its state is the process's one.
std::mutex runLock;

const char kConnectFailed[] = "Ошибка соединения с БД";

// Batch mode prints just the fixed line; the detailed message appears only in the box.
void connectFailed(bool batch, const std::string& message) {
  if (batch)
    PrintBatchLine(AnsiText(kConnectFailed));
  else
    ShowErrorBox(AnsiText(kConnectFailed), message);
}

int32_t run(const char* user, const char* password, const char* connect, const char* target,
            const char* scriptFolder, const char* workFolder, const char* dist) {
  const char* refused =
      CopyRunArgs(user, password, connect, target, scriptFolder, workFolder, dist);
  // Only sqlplus gets the connect string as text on its input, so this extra check applies just
  // when that client is found. It reads the copy made by CopyRunArgs.
  if (!refused && !FindSqlPlus().empty() && !IsClientConnectWord(Args().connect))
    refused = "строка соединения";
  SetOemFlag(false);
  // Loaded before a refusal is reported, because BATCHMODE decides how to report it. The raw
  // argument may be null, from which no std::string can be built.
  LoadSettings(workFolder ? workFolder : "");
  const bool batch = Options().batchMode;
  if (refused) {
    connectFailed(batch, AnsiText("Недопустимый параметр: ") + AnsiText(refused));
    return 0;
  }
  const RunArgs& a = Args();
  std::string message;
  if (!ConnectDb(a.user, a.password, a.connect, &message)) {
    DisconnectDb();
    connectFailed(batch, message.empty() ? AnsiText("Ошибка инициализации OCI") : message);
    return 0;
  }
  // Needs the open connection; the flag was cleared above so that an earlier run's value does not
  // linger.
  SetOemFlag(IsOemCharset());
  UpperCaseTarget();
  const std::string protocolPath = JoinPath(a.workFolder, kProtocolFileName);
  if (!OpenProtocol(protocolPath)) {
    DisconnectDb();
    const std::string text = AnsiText("Ошибка создания файла протокола");
    batch ? PrintBatchLine(text) : ShowErrorBox("Error", text);
    return 0;
  }
  WriteOptionBlock();
  if (!RunUpdate()) {
    const std::string text = AnsiText("Обновление реестра завершено с ошибкой");
    batch ? ProtocolWrite(text) : ShowErrorBox("Error", text);
  }
  DisconnectDb();
  // Closed before the viewer opens the path, so the file is complete by then.
  CloseProtocol();
  if (!batch) ShowLogViewer(protocolPath.c_str());
  return 0;
}

}  // namespace

int32_t UpdateRegistryRun(const char* user, const char* password, const char* connect,
                          const char* target, const char* scriptFolder, const char* workFolder,
                          const char* dist) {
  // A second caller is turned away at once instead of waiting, and its mode is read with
  // PeekOptions, as LoadSettings would reset the running update's options and counters.
  std::unique_lock<std::mutex> lock(runLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    connectFailed(PeekOptions(workFolder ? workFolder : "").batchMode,
                  AnsiText("Обновление реестра уже выполняется"));
    return 0;
  }
  run(user, password, connect, target, scriptFolder, workFolder, dist);
  // Done while the lock is still held, so it cannot wipe the arguments of a following run.
  WipeRunArgs();
  return 0;
}

void EndRegistryRun() {
  CloseProtocol();
  DisconnectDb();
}
