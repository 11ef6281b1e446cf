// The file-open dialog behind the editor's browse button, run for real: its record in, the
// chosen file out.
#include "platform/file_dialog.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <sys/stat.h>

#include <cstring>
#include <functional>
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

class FileDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(dir.File("backup"), "#!/bin/sh\n");
    ::chmod(dir.File("backup").c_str(), 0755);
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
    EXPECT_TRUE(dialog.filter() & QDir::Executable);  // programs have no extension to match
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

TEST_F(FileDialogTest, OnlyTheProgramsPatternListsExecutableFiles) {
  record.nFilterIndex = 2;
  WhenTheDialogOpens([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.selectedNameFilter(), "(*.EXE)");
    EXPECT_FALSE(dialog.filter() & QDir::Executable);
    // The user chooses the first type; the dialog names it by its display text.
    dialog.selectNameFilter(dialog.nameFilters()[0]);
    emit dialog.filterSelected(dialog.selectedNameFilter());
    EXPECT_TRUE(dialog.filter() & QDir::Executable);
    dialog.selectFile(QString::fromStdString(dir.File("backup")));
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(GetOpenFileNameA(&record));
  EXPECT_EQ(record.nFilterIndex, 1u);
}

}  // namespace
