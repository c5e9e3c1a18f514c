// The toast calls of the parser code that shows its own failure: no window here, so they do
// what the app's calls do before the root view exists, nothing.
#include "app/toast/toast.h"

namespace app {

void showToast(const std::string&, std::chrono::milliseconds) {}
void showLoading() {}
void closeLoading() {}

}  // namespace app
