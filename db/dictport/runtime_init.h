// dictport's runtime start-up: included once, by the translation unit of
// main, so that the runtime's defaults are set before main runs and its
// exit steps are registered from there.
#pragma once

#include "sys/rtinit.h"

namespace {

const TRuntimeInit runtimeInit;

}  // namespace
