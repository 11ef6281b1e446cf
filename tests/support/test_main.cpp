// Test entry point: Qt runs offscreen; when gtest only lists the tests (as test discovery
// does at build time) no application object is created, so listing needs no display or bus.
// The unit suites, which make no window, are built with SCHEDULER_TESTS_WITHOUT_WIDGETS and
// run under a QGuiApplication: they link no Qt Widgets.
#include <gtest/gtest.h>

#ifdef SCHEDULER_TESTS_WITHOUT_WIDGETS
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<TestApplication> app;
  if (!listing) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("SESSION_MANAGER");  // the desktop's session manager is not the tests' to join
    app = std::make_unique<TestApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
