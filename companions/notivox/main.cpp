// NOTIVOX.EXE: shows the message of one event. Started as "NOTIVOX.EXE N", it reads the
// "commandline" value of section Event N from SCHEDULE.INI beside itself and shows it in a
// small window with an OK button. It never writes the file.
#include "platform/process.h"
#include "platform/profile.h"
#include "res/program_icon.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace {

// The event number of the command line, or 0 when there is none or it is not a number.
int EventNumber(int argc, char** argv) {
  if (argc != 2) return 0;
  std::string text = argv[1];
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}

QString MessageOf(int argc, char** argv, bool* found) {
  *found = false;
  int n = EventNumber(argc, argv);
  if (n <= 0) return QStringLiteral("No event number was given, so there is no message to show.");
  std::string file = ProgramDirectory() + "SCHEDULE.INI";
  std::string section = "Event" + std::to_string(n);
  std::string text = ReadProfileString(file, section, "commandline", "");
  if (text.empty())
    return QStringLiteral("Event %1 has no message text in %2.").arg(n).arg(QString::fromStdString(file));
  *found = true;
  return QString::fromUtf8(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setWindowIcon(ProgramIcon());
  bool found = false;
  QString message = MessageOf(argc, argv, &found);

  QDialog window;
  window.setWindowTitle(found ? QStringLiteral("Message") : QStringLiteral("Message not found"));
  auto* icon = new QLabel;
  icon->setPixmap(ProgramIcon().pixmap(32));
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QLabel(message);
  text->setWordWrap(true);
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setMinimumWidth(280);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(&window);
  layout->addLayout(row);
  layout->addWidget(buttons);
  window.show();
  return app.exec() == 0 ? 0 : 1;
}
