// condemo's sub-commands of panels from resources and field pictures:
//   loadpanel LIB NAME  loads the kind-8 record NAME with panelLoadResource,
//                       opens the panel and waits for one key; then prints
//                       the key's code and the panel as loaded, one line a
//                       part; a record that cannot be read exits with 1
//                       after the library's report (on standard error)
//   loadpanel LIB NAME --list
//                       the kind-9 record by scrollLoadResource, printed
//                       with its list geometry first, without opening it
//   fmtname PICTURE WIDTH TYPE LEN
//                       the format name the picture gives a field of that
//                       width, value type and length, or "none"
//   calcop A OP B       the calculator's result of A OP B (OP one of
//                       + - * / %), in decimal
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoResourceCommand(const std::vector<std::string>& args);
