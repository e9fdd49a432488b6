// tzInitOnce: initialises the C run-time's time zone (tzset) once per
// process, whichever thread asks first.
#pragma once

void tzInitOnce();
