// The floor of the program's start and of its resident memory: a bare Qt Widgets program that
// shows a window with a list of as many lines as the scheduler lists events, and nothing else.
//   bench_bare_list LINES
// With SCHEDULE_REPORT_READY set it prints "list ready" once the list holds its lines, at the
// same point of its start as the scheduler (the list filled, the window not yet shown).
#include <QApplication>
#include <QListWidget>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int count = argc > 1 ? std::atoi(argv[1]) : 0;
  if (count < 0) {
    std::fprintf(stderr, "usage: %s LINES\n", argv[0]);
    return 2;
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare list"));
  auto* layout = new QVBoxLayout(&window);
  auto* list = new QListWidget(&window);
  layout->addWidget(list);

  // Lines of the length of the scheduler's: a description, a moment and a frequency.
  QStringList lines;
  lines.reserve(count);
  for (int n = 1; n <= count; ++n)
    lines << QStringLiteral("Back up documents %1\t3/5/24  %2:%3 AM\tDaily")
                 .arg(n)
                 .arg(n % 12 + 1)
                 .arg(n % 60, 2, 10, QLatin1Char('0'));
  list->addItems(lines);
  list->setCurrentRow(0);

  if (std::getenv("SCHEDULE_REPORT_READY")) {
    std::fputs("list ready\n", stdout);
    std::fflush(stdout);
  }
  window.resize(520, 360);
  window.show();
  return app.exec();
}
