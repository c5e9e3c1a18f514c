#include "app/shell/home_shell.h"

#include "app/root/root_app.h"

namespace app {

void replaceHomeShell() {
  if (auto* root = rootApp()) root->rebuildHomePage();
}

}  // namespace app
