// Test entry point: Qt runs offscreen; when gtest only lists the tests (as test discovery
// does at build time) no QApplication is created, so listing needs no display or bus.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  if (!listing) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("SESSION_MANAGER");  // the desktop's session manager is not the tests' to join
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
