// The text of dictport.xsd as it ships beside the program.
#pragma once

#include <string_view>

std::string_view fmtShippedSchema();
