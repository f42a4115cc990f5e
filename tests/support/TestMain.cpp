#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Widgets are created without a display in every test program.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
