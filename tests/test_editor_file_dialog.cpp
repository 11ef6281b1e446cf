// The file-open dialog behind the editor's browse button, run for real: its record in, the
// chosen file out.
#include "platform/file_dialog.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace {

const char kFilter[] = "Programs\0*\0(*.EXE)\0*.exe\0(*.BAT)\0*.bat\0";

// Plays the user in the dialog once it runs.
void WhenTheDialogOpens(std::function<void(QFileDialog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
}

// The names the dialog's list view shows for its folder, once the folder has been read (the
// file system model reads folders in a thread of its own).
std::set<std::string> ListedNames(QFileDialog& dialog, int atLeast = 1) {
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (!view || !view->model()) return {};
  QElapsedTimer waited;
  waited.start();
  auto rows = [view] { return view->model()->rowCount(view->rootIndex()); };
  while (rows() < atLeast && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  // Entries still arriving after the first batch.
  for (int settle = 0; settle < 10; ++settle) QApplication::processEvents(QEventLoop::AllEvents, 20);
  std::set<std::string> names;
  for (int row = 0; row < rows(); ++row)
    names.insert(view->model()->index(row, 0, view->rootIndex()).data().toString().toStdString());
  return names;
}

// Clicks the entry of that name in the list view, as the user picks a file.
void ClickOn(QFileDialog& dialog, const QString& name) {
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(view, nullptr);
  const QModelIndexList found =
      view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, name, 1, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found.first()).center());
}

class FileDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(dir.File("backup"), "#!/bin/sh\n");
    ::chmod(dir.File("backup").c_str(), 0755);
    WriteFile(dir.File("notes.txt"), "not a program\n");
    WriteFile(dir.File("setup.exe"), "");
    ::mkdir(dir.File("tools").c_str(), 0755);
    record.lStructSize = sizeof record;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrFileTitle = title;
    record.nMaxFileTitle = sizeof title;
    record.lpstrInitialDir = initialDir.c_str();
    record.lpstrTitle = "Browse";
    record.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  }
  TempDir dir;
  std::string initialDir = dir.path();
  char file[256] = "";
  char title[256] = "";
  OPENFILENAMEA record{};
};

TEST_F(FileDialogTest, PickedFileComesBackWithItsFullPathAndName) {
  WhenTheDialogOpens([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Browse");
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(QString::fromStdString(dir.path())).canonicalPath());
    EXPECT_EQ(dialog.nameFilters().size(), 3);
    EXPECT_EQ(dialog.selectedNameFilter(), "Programs");  // the display text alone shows
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    dialog.selectFile(QString::fromStdString(dir.File("backup")));
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(GetOpenFileNameA(&record));
  EXPECT_EQ(QDir(file).canonicalPath(), QDir(QString::fromStdString(dir.File("backup"))).canonicalPath());
  EXPECT_STREQ(title, "backup");
  EXPECT_EQ(record.nFilterIndex, 1u);
}

TEST_F(FileDialogTest, CancelAndAPathTooLongForTheBufferLeaveItUnchanged) {
  WhenTheDialogOpens([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(GetOpenFileNameA(&record));
  EXPECT_STREQ(file, "");

  char small[8] = "";
  record.lpstrFile = small;
  record.nMaxFile = sizeof small;
  WhenTheDialogOpens([&](QFileDialog& dialog) {
    dialog.selectFile(QString::fromStdString(dir.File("backup")));
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_FALSE(GetOpenFileNameA(&record));
  EXPECT_STREQ(small, "");
  EXPECT_STREQ(title, "");
}

// What the user sees: under "Programs" the folder's programs and its subfolders, not its other
// files; under "(*.EXE)" the names that match, with the folders.
TEST_F(FileDialogTest, TheViewListsProgramsAndFoldersUnderTheProgramsType) {
  WhenTheDialogOpens([&](QFileDialog& dialog) {
    EXPECT_EQ(ListedNames(dialog, 2), (std::set<std::string>{"backup", "tools"}));
    dialog.reject();
  });
  EXPECT_FALSE(GetOpenFileNameA(&record));

  record.nFilterIndex = 2;
  WhenTheDialogOpens([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.selectedNameFilter(), "(*.EXE)");
    EXPECT_EQ(ListedNames(dialog, 2), (std::set<std::string>{"setup.exe", "tools"}));
    // The user chooses the first type; the dialog names it by its display text.
    dialog.selectNameFilter(dialog.nameFilters()[0]);
    emit dialog.filterSelected(dialog.selectedNameFilter());
    EXPECT_EQ(ListedNames(dialog, 2), (std::set<std::string>{"backup", "tools"}));
    ClickOn(dialog, "backup");
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(GetOpenFileNameA(&record));
  EXPECT_EQ(record.nFilterIndex, 1u);
}

// The folder Browse opens on: a system's program folder lists its many programs.
TEST_F(FileDialogTest, UsrBinListsItsPrograms) {
  initialDir = "/usr/bin";
  record.lpstrInitialDir = initialDir.c_str();
  const int programs = static_cast<int>(QDir("/usr/bin", "*", QDir::Name, QDir::Files | QDir::Executable).count());
  ASSERT_GT(programs, 10);
  WhenTheDialogOpens([&](QFileDialog& dialog) {
    std::set<std::string> names = ListedNames(dialog, programs);
    EXPECT_GE(static_cast<int>(names.size()), programs);
    EXPECT_EQ(names.count("sh"), 1u);
    dialog.reject();
  });
  EXPECT_FALSE(GetOpenFileNameA(&record));
}

}  // namespace
