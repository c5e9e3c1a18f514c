// The screen wake lock of the call pages: keepScreenAwake while a call page is open,
// allowScreenSleep when it closes. Requests are not counted: the last one holds.
#pragma once

namespace calls {

void keepScreenAwake();
void allowScreenSleep();
// Whether the last request kept the screen awake (tests).
bool screenKeptAwake();

}  // namespace calls
