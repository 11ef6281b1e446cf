#include "platform/file_dialog.h"

#include "platform/profile.h"
#include "platform/window.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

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

// The room one cell's text takes in the detail view: the text and the margins around it.
int CellWidth(const QTreeView& view, const QFontMetrics& metrics, const QString& text) {
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  return metrics.horizontalAdvance(text) + 2 * margin + metrics.averageCharWidth();
}

// The widths the detail view's columns want before a folder is read: the name room for about
// 30 characters, and the size, the type and the date as wide as a few typical texts (in the
// user's locale), each at least as wide as its heading.
std::vector<int> TypicalWidths(const QTreeView& view) {
  const QFontMetrics metrics(view.font());
  auto widest = [&](const QStringList& texts) {
    int width = 0;
    for (const QString& text : texts) width = std::max(width, CellWidth(view, metrics, text));
    return width;
  };
  const QLocale locale = QLocale::system();
  QStringList sizes;
  for (qint64 bytes : {qint64{999}, qint64{1023} * 1024 + 1000, qint64{1023} * 1024 * 1024 + 1000 * 1024})
    sizes << locale.formattedDataSize(bytes);
  QStringList types;
  const QMimeDatabase mimes;
  for (const char* name : {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
                           "text/x-python3", "application/x-perl", "text/plain", "application/octet-stream"})
    types << mimes.mimeTypeForName(QLatin1String(name)).comment();
  const QString date = locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
  return {view.iconSize().width() + 30 * metrics.averageCharWidth(), widest(sizes), widest(types), widest({date})};
}

// The widths the entries of the folder shown need: each of the size, type and date columns
// as wide as its widest text; the name as before.
std::vector<int> ContentWidths(const QTreeView& view, std::vector<int> widths) {
  const QFontMetrics metrics(view.font());
  const QAbstractItemModel* model = view.model();
  const int rows = model ? model->rowCount(view.rootIndex()) : 0;
  for (int column = 1; column < static_cast<int>(widths.size()); ++column)
    for (int row = 0; row < rows; ++row) {
      const QString text = model->index(row, column, view.rootIndex()).data().toString();
      widths[static_cast<std::size_t>(column)] =
          std::max(widths[static_cast<std::size_t>(column)], CellWidth(view, metrics, text));
    }
  return widths;
}

// The dialog is made wide enough for the detail view's columns (within the screen) and put
// over the window that owns it, at its top left (kept on that screen): as it shows, for typical
// texts, and again for the texts of each folder it has read.
class FitOverOwner : public QObject {
public:
  FitOverOwner(QFileDialog* dialog, QWidget* owner, QFileSystemModel* files)
      : QObject(dialog), dialog_(dialog), owner_(owner) {
    dialog->installEventFilter(this);
    if (files)
      connect(files, &QFileSystemModel::directoryLoaded, this, [this] {
        // After the view has taken the folder's entries.
        QTimer::singleShot(0, this, [this] {
          if (QTreeView* view = View()) FitColumns(*view, ContentWidths(*view, TypicalWidths(*view)));
        });
      });
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Show && !shown_) {
      shown_ = true;
      if (QTreeView* view = View()) FitColumns(*view, TypicalWidths(*view));
      PlaceOverOwner();
    }
    return false;
  }

private:
  QTreeView* View() const { return dialog_->findChild<QTreeView*>(QStringLiteral("treeView")); }
  QRect Available() const {
    QWidget* owner = owner_ ? owner_->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : dialog_->screen();
    return screen ? screen->availableGeometry() : QRect();
  }

  // Widens the dialog until the columns fit (never beyond the screen, and never narrows it);
  // the name column takes the room left. The view has its new width once the dialog's layout
  // has run, so the columns are set after that, and the dialog widened again where its layout
  // gave part of the new room to the places beside the view.
  void FitColumns(QTreeView& view, const std::vector<int>& widths, int tries = 3) {
    int needed = view.frameWidth() * 2 + view.verticalScrollBar()->sizeHint().width();
    for (std::size_t i = 0; i < widths.size(); ++i) needed += ColumnWidth(view, widths, i);
    int width = dialog_->width() + std::max(0, needed - view.width());
    const QRect available = Available();
    if (available.isValid()) width = std::min(width, available.width());
    if (width != dialog_->width()) {
      dialog_->resize(width, dialog_->height());
      if (dialog_->isVisible()) KeepOnScreen();
    }
    QPointer<QTreeView> guarded(&view);
    QTimer::singleShot(0, this, [this, guarded, widths, tries, width] {
      if (!guarded) return;
      QHeaderView* header = guarded->header();
      int others = 0;
      for (int i = 1; i < header->count() && i < static_cast<int>(widths.size()); ++i) {
        const int column = ColumnWidth(*guarded, widths, static_cast<std::size_t>(i));
        header->resizeSection(i, column);
        others += column;
      }
      const int room = guarded->viewport()->width() - others;
      header->resizeSection(0, std::max(widths[0], room));
      if (room < widths[0] && tries > 1 && dialog_->width() == width) FitColumns(*guarded, widths, tries - 1);
    });
  }
  static int ColumnWidth(const QTreeView& view, const std::vector<int>& widths, std::size_t i) {
    const int hint =
        static_cast<int>(i) < view.header()->count() ? view.header()->sectionSizeHint(static_cast<int>(i)) : 0;
    return std::max(widths[i], hint);
  }

  // Its frame's top left at the top left of the owner's inside, so the owner's caption stays
  // in sight above it; the frame the window manager adds is taken to be as wide as the
  // owner's.
  void PlaceOverOwner() {
    QWidget* owner = owner_ ? owner_->window() : nullptr;
    if (!owner) return;
    decoration_ = owner->frameGeometry().size() - owner->geometry().size();
    Move(owner->geometry().topLeft());
  }
  void KeepOnScreen() { Move(dialog_->frameGeometry().topLeft()); }
  void Move(const QPoint& topLeft) {
    QRect frame(topLeft, dialog_->size() + decoration_);
    const QRect available = Available();
    if (available.isValid()) {
      frame.moveRight(std::min(frame.right(), available.right()));
      frame.moveBottom(std::min(frame.bottom(), available.bottom()));
      frame.moveLeft(std::max(frame.left(), available.left()));
      frame.moveTop(std::max(frame.top(), available.top()));
    }
    dialog_->move(frame.topLeft());
  }

  QFileDialog* dialog_;
  QPointer<QWidget> owner_;
  QSize decoration_;
  bool shown_ = false;
};

BOOL RunQtDialog(OPENFILENAMEA* record) {
  QWidget* owner = record->hwndOwner ? record->hwndOwner->Widget() : nullptr;
  QFileDialog dialog(owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // the programs filter needs Qt's own
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  auto* programs = new ProgramsFilter(&dialog);
  dialog.setProxyModel(programs);
  new FitOverOwner(&dialog, owner, qobject_cast<QFileSystemModel*>(programs->sourceModel()));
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
