// condemo's sub-commands of filter conditions and SQL literals:
//   flttest TYPE DEC OP VALUE COLVALUE...
//                       the filter test of a column of type TYPE with
//                       decimals DEC holding each COLVALUE against VALUE
//                       under OP: "0" (passes) or "1" each, on one line
//   sqllit TYPE DEC VALUE [--like] [--upper]
//                       sqlLiteral of VALUE with DEC decimals
//   sqlcond TYPE DEC OP VALUE COLUMN
//                       sqlCondition's fragment for the column name
//   sqlbind TYPE DEC OP VALUE COLUMN
//                       sqlConditionBind's fragment, then "kind<TAB>value"
//                       for each bound value
// Values as valtext takes them; texts UTF-8 without quotes (a text column
// with DEC 0 is as long as its longest value).  Where no text comes out
// the sub-command says so on standard error and sets status 1.  Answers
// false for another command.
#pragma once

#include <string>
#include <vector>

bool demoFilterCommand(const std::vector<std::string>& args, int* status);
