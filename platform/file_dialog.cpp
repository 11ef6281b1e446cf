#include "platform/file_dialog.h"

#include "platform/profile.h"
#include "platform/window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QWidget>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::function<bool(OPENFILENAMEA*)>& TestAnswer() {
  static std::function<bool(OPENFILENAMEA*)> answer;
  return answer;
}

struct FilterPair {
  QString display;
  QString pattern;
};

// The NUL-separated pairs up to the first empty display text.
std::vector<FilterPair> ParseFilter(const char* list) {
  std::vector<FilterPair> pairs;
  if (!list) return pairs;
  while (*list) {
    const char* display = list;
    const char* pattern = display + std::strlen(display) + 1;
    pairs.push_back({QString::fromUtf8(display), QString::fromUtf8(pattern)});
    list = pattern + std::strlen(pattern) + 1;
  }
  return pairs;
}

// Qt reads the patterns from the last parenthesised part of a name filter; the dialog hides
// that part, so the user sees the display text alone.
QString QtNameFilter(const FilterPair& pair) {
  QString patterns = pair.pattern;
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  return pair.display + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The pair of a filter as the dialog names it: with its details hidden the dialog gives the
// display text alone, else the whole name filter.
int PairIndex(const std::vector<FilterPair>& pairs, const QStringList& nameFilters, const QString& chosen) {
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (chosen == pairs[i].display || chosen == nameFilters[static_cast<int>(i)]) return static_cast<int>(i);
  return -1;
}

// Keeps the folders and, while the executable pattern is chosen, only the files the user may
// run. Qt's own QDir::Executable filter cannot do this: its model then hides every entry,
// folders included.
class ProgramsFilter : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetExecutablesOnly(bool executablesOnly) {
    if (executablesOnly == executablesOnly_) return;
    executablesOnly_ = executablesOnly;
    invalidateFilter();
  }

protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (!executablesOnly_) return true;
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files) return true;
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    return info.isDir() || info.isExecutable();
  }

private:
  bool executablesOnly_ = false;
};

void ApplyPattern(ProgramsFilter& filter, const FilterPair& pair) {
  filter.SetExecutablesOnly(pair.pattern == QLatin1String(kExecutableFilesPattern));
}

void CopyOut(const std::string& text, char* buffer) { std::memcpy(buffer, text.c_str(), text.size() + 1); }

BOOL RunQtDialog(OPENFILENAMEA* record) {
  QWidget* owner = record->hwndOwner ? record->hwndOwner->Widget() : nullptr;
  QFileDialog dialog(owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // the programs filter needs Qt's own
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  auto* programs = new ProgramsFilter(&dialog);
  dialog.setProxyModel(programs);
  dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  dialog.setFileMode((record->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (record->lpstrTitle) dialog.setWindowTitle(QString::fromUtf8(record->lpstrTitle));
  if (record->lpstrInitialDir) dialog.setDirectory(QString::fromUtf8(record->lpstrInitialDir));
  if (record->lpstrFile && record->lpstrFile[0]) dialog.selectFile(QString::fromUtf8(record->lpstrFile));

  std::vector<FilterPair> pairs = ParseFilter(record->lpstrFilter);
  QStringList nameFilters;
  for (const FilterPair& pair : pairs) nameFilters << QtNameFilter(pair);
  if (!pairs.empty()) {
    dialog.setNameFilters(nameFilters);
    std::size_t first =
        record->nFilterIndex >= 1 && record->nFilterIndex <= pairs.size() ? record->nFilterIndex - 1 : 0;
    dialog.selectNameFilter(nameFilters[static_cast<int>(first)]);
    ApplyPattern(*programs, pairs[first]);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
      int index = PairIndex(pairs, nameFilters, chosen);
      if (index >= 0) ApplyPattern(*programs, pairs[static_cast<std::size_t>(index)]);
    });
  }

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FALSE;
  QString chosen = QDir::cleanPath(dialog.selectedFiles().first());
  std::string path = chosen.toUtf8().toStdString();
  if (!record->lpstrFile || path.size() + 1 > record->nMaxFile) return FALSE;
  CopyOut(path, record->lpstrFile);
  if (record->lpstrFileTitle && record->nMaxFileTitle > 0)
    CopyTextCut(QFileInfo(chosen).fileName().toUtf8().toStdString(), record->lpstrFileTitle, record->nMaxFileTitle);
  int used = PairIndex(pairs, nameFilters, dialog.selectedNameFilter());
  if (used >= 0) record->nFilterIndex = static_cast<DWORD>(used + 1);
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* record) {
  if (!record) return FALSE;
  if (TestAnswer()) return TestAnswer()(record) ? TRUE : FALSE;
  return RunQtDialog(record);
}

void SetOpenFileDialogForTesting(std::function<bool(OPENFILENAMEA*)> answer) { TestAnswer() = std::move(answer); }
