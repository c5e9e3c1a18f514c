// Shared main of every test program: GoogleTest, plus GTK when a display is there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <clocale>

#include "tests/support/quark_block.h"

namespace testsupport {
void setHaveDisplay(bool v);
}

int main(int argc, char** argv) {
  testsupport::keepFirstQuarkBlockReachable();
  std::setlocale(LC_ALL, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::setHaveDisplay(gtk_init_check(&argc, &argv));
  return RUN_ALL_TESTS();
}
