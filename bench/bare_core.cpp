// The floor of a command line's start: a bare Qt Core program that makes its application
// object and ends, nothing else.
#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return 0;
}
