// Value input of the console host (messages 155 and 10).
//
// hostAskValue sets the handled marker to -1, then asks by the value type:
// the input field's type and default width are INTEGER 129/12, BIGINT
// 154/22, NUMERIC 153/18 (through a numeric value), MONEY 134/18 (through a
// money value), DOUBLE 132/24 and DOUBLEL 17/26 (with the decimals word),
// STRING 18 right-aligned or 7, width 70 unless given (else width + 1),
// the buffer length as maximum, DATE 137 and TIME 138 of width 10; BOOL is
// a yes/no question that stores 1 or 0.  The style bit 0x80000 (masked)
// goes with a nonzero style word.  Enter answers 0, any other end 1; a
// type outside these answers 0 unasked.  hostAskValueShort serves the
// short record of 10: its fields up to the decimals word copied into a
// cleared request, asked as 155, copied back.
#pragma once

struct HostInputReq;

int hostAskValue(HostInputReq* req);
int hostAskValueShort(HostInputReq* req);
