// The totals after the last stage.
#include "ansitext.h"
#include "protocol.h"
#include "reports.h"
#include "settings.h"

namespace {

// The format takes a string and then a number. The verb carries its own trailing blank, so leaving
// it out gives no double space: count 3 reads "Всего добавлено новых параметров: 3" with the
// option on and "Всего новых параметров: 3" with it off. The count is shown either way.
void total(const char* format, const char* done, bool on, int32_t count) {
  ProtocolLine(FormatText(AnsiText(format).c_str(), on ? AnsiText(done).c_str() : "", count));
}

}  // namespace

void WriteTotals() {
  const ParmOptions& o = Options();
  const ParmCounters& n = Counters();
  ProtocolLine(std::string(150, '-'));
  ProtocolLine();
  total("Всего %sновых параметров: %d", "добавлено ", o.add, n.newParms);
  total("Всего %sновых значений:   %d", "добавлено ", o.add, n.newValues);
  ProtocolLine();
  total("Всего %sизмененных параметров: %d", "обновлено ", o.update, n.changedParms);
  total("Всего %sизмененных значений:   %d", "обновлено ", o.update, n.changedValues);
  ProtocolLine();
  total("Всего %sлишних параметров: %d", "удалено ", o.del, n.extraParms);
  total("Всего %sлишних значений:   %d", "удалено ", o.del, n.extraValues);
}
