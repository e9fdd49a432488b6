// Operator-menu fixtures over the record files of the current tools folder.
//
// opermenuFixLines (in) -> status: the menu files made when missing, then
// one record per tab-separated line:
//   E  opermenu: operator, letter, menu, entry, opcode, name, and
//      optionally hint, help id, help flag, system word, argument;
//   P  operparm: operator, letter, number, kind, text;
//   I  itemsyst: letter, opcode, kind, help ids at 7, 245 and 443;
//   O  an operator: number, letters, password (optional; kept as a hash).
// Numbers are decimal or 0x-hex, texts UTF-8 (converted to the OEM code
// page).  A malformed line or a text that does not fit throws
// std::invalid_argument; the first failing record-manager status is the
// answer.
// opermenuFixOperator (number, letters, password, clear) -> status: the
// operators file "operator.dbt" made when missing and the operator added or
// updated; the password as a hash, or with clear in the record's field as
// an old program wrote it.
// opermenuFixOpenOperators (mode): the operators file's open procedure.
// opermenuFixRegistry (file) -> status: an empty registry of logged-in
// users (157-byte records, key 0 the user number, unique).
// opermenuFixDump (items, count, depth): one line per item on stdout: two
// blanks per depth, [text] in UTF-8, the command and the second command,
// "help N" when it has one, and for an operation "letter N arg 'TEXT'".
#pragma once

#include <cstdint>
#include <istream>
#include <string>

struct MenuItem;

int32_t opermenuFixLines(std::istream& in);
int32_t opermenuFixOperator(int16_t number, const std::string& letters, const std::string& password,
                            bool clear);
int32_t opermenuFixOpenOperators(int32_t mode);
int32_t opermenuFixRegistry(const std::string& file);
void opermenuFixDump(const MenuItem* items, int count, int depth);
