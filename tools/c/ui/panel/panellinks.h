// Field links and tab order.
//
// A field takes part in linking unless its kind has 0x10 or 0x20 (skip,
// hidden) or its state 0x1000000 (disabled); the others keep their links
// and are never targets.
//
// panelFirstField (fields, count) computes the four links of every linked
// field and answers the first field in reading order (smaller y, then
// smaller x) that lacks state 0x20000000, -1 when none:
//   previous / next: the candidate just before / after in reading order,
//     wrapping to the last / first;
//   above / below: the nearest row above / below holding a candidate,
//     wrapping to the lowest / highest row on the other side, the field's
//     own row only when no other row holds one; in that row the largest x
//     not beyond the field's, else the smallest beyond it;
//   a field alone links to itself; ties keep the earlier field.
// panelFieldBeside (fields, candidates, self, down): of the candidates
// (self among them or not), the one the above (down false) or below link
// of self would name by the rule above; -1 when there is none.
// panelRelinkField (panel, a, b) moves a next to b in the tab ring: behind
// b when b lies ahead of a along the next links, in front of it when along
// the previous ones, within the field count; -1 when neither.
// panelMoveFieldOrder the same, answering 0.  panelSetTabOrder (panel,
// order) makes the ring follow all the panel's field indexes; -1, nothing
// changed, when an index occurs twice or lies outside the fields.
// panelFirstActiveField: the number of leading skipped, hidden or disabled
// fields.  panelFieldShow clears (show) or sets the hidden bit.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/panel/panel.h"

int panelFirstField(PanelField* fields, int count);
int panelFieldBeside(const PanelField* fields, const std::vector<int>& candidates, int self,
                     bool down);
int panelRelinkField(Panel* panel, int a, int b);
int panelMoveFieldOrder(Panel* panel, int a, int b);
int panelSetTabOrder(Panel* panel, const int* order);
int panelFirstActiveField(const PanelField* fields, int count);
PanelField* panelFieldShow(Panel* panel, int index, bool show);
void panelSetStyle20(Panel* panel);
bool panelFieldLinked(const PanelField& field);
