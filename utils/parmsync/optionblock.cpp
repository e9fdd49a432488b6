// The option block at the head of the protocol.
#include "ansitext.h"
#include "protocol.h"
#include "reports.h"
#include "settings.h"

void WriteOptionBlock() {
  const ParmOptions& o = Options();
  // Each format carries exactly one %c, matching the one character the loop passes; a format with
  // a second conversion would read an argument that was never given.
  const struct {
    const char* format;
    bool on;
  } lines[] = {
      {"  ONLYTEST     = [%c] (только тестировать)", o.onlyTest},
      {"  ADD          = [%c] (добавлять новые параметры)", o.add},
      {"  UPDATE       = [%c] (обновлять текущие параметры)", o.update},
      {"  DELETE       = [%c] (удалять лишние текущие параметры)", o.del},
      {"  PARMDETAILS  = [%c] (выводить в отчет информацию по параметрам)", o.parmDetails},
      {"  VALUEDETAILS = [%c] (выводить в отчет информацию о значениях параметров)",
       o.valueDetails},
      {"  BATCHMODE    = [%c] (не выводить интерактивных окон пользователю)", o.batchMode},
  };
  ProtocolLine(AnsiText("Параметры работы:"));
  // The converted format is a temporary that lives to the end of the whole ProtocolLine statement,
  // so its c_str() stays valid while FormatText reads it.
  for (const auto& line : lines)
    ProtocolLine(FormatText(AnsiText(line.format).c_str(), line.on ? 'X' : ' '));
  ProtocolLine();
}
