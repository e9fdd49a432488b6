// condemo draw: runs "OP ARG ...; ..." on the open console, each operation
// by its port name with the port's arguments.  Reading operations print
// their result on a line of their own.  Throws DemoUsage on a bad script.
#pragma once

#include <string>

void demoDraw(const std::string& script);
