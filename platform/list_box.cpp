// The list box as a Qt widget with the delegate that draws its tab-separated columns, its
// messages and notifications, and the wrapper CListBox.
#include "platform/list_box.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// The lines of a list: the bytes each was given as (UTF-8, or Windows-1252 from an older file),
// one after the other in one text, and where each ends.
struct ListBoxLines::Texts {
  std::string text;
  std::vector<std::uint32_t> ends;
};

namespace {

// Declared ahead because the delegate holds a pointer to the list; the delegate's methods that use
// the list are defined after the full class.
class ListBoxControl;

// A list box's lines for its view. A line becomes text for the toolkit only when the toolkit
// asks for it (for the lines in sight, a tooltip, a screen reader), not at its insertion: a
// string and an item of the toolkit's for each line of a list of 100,000 took nearly as long
// as the walk over the events that made the lines.
class LineModel : public QAbstractListModel {
public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : Count(); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= Count()) return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(index.row());
    if (role == kListLineTabsRole) {
      const std::string_view line = Bytes(index.row());
      return static_cast<int>(std::count(line.begin(), line.end(), '\t'));
    }
    return QVariant();
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
  }

  int Count() const { return static_cast<int>(lines_.ends.size()); }
  std::string_view Bytes(int row) const {
    const std::size_t begin = row > 0 ? lines_.ends[static_cast<std::size_t>(row) - 1] : 0;
    return std::string_view(lines_.text).substr(begin, lines_.ends[static_cast<std::size_t>(row)] - begin);
  }
  QString Text(int row) const { return FromUtf8(Bytes(row)); }

  void Insert(int row, std::string_view line) {
    beginInsertRows(QModelIndex(), row, row);
    const std::size_t at = row > 0 ? lines_.ends[static_cast<std::size_t>(row) - 1] : 0;
    lines_.text.insert(at, line);
    const auto length = static_cast<std::uint32_t>(line.size());
    lines_.ends.insert(lines_.ends.begin() + row, static_cast<std::uint32_t>(at) + length);
    for (std::size_t k = static_cast<std::size_t>(row) + 1; k < lines_.ends.size(); ++k) lines_.ends[k] += length;
    endInsertRows();
  }
  void Remove(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    const std::string_view line = Bytes(row);
    const std::size_t at = static_cast<std::size_t>(line.data() - lines_.text.data());
    const auto length = static_cast<std::uint32_t>(line.size());
    lines_.text.erase(at, line.size());
    lines_.ends.erase(lines_.ends.begin() + row);
    for (std::size_t k = static_cast<std::size_t>(row); k < lines_.ends.size(); ++k) lines_.ends[k] -= length;
    endRemoveRows();
  }
  void Clear() {
    beginResetModel();
    lines_ = ListBoxLines::Texts();
    endResetModel();
  }
  // Appends the lines, taking them: at the end, in one insertion.
  void Append(ListBoxLines::Texts& more) {
    if (more.ends.empty()) return;
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.ends.size()) - 1);
    if (lines_.ends.empty()) {
      std::swap(lines_, more);
    } else {
      const auto offset = static_cast<std::uint32_t>(lines_.text.size());
      lines_.text += more.text;
      for (std::uint32_t end : more.ends) lines_.ends.push_back(offset + end);
    }
    more = ListBoxLines::Texts();
    endInsertRows();
  }

private:
  ListBoxLines::Texts lines_;
};

// Draws each line's tab-separated columns in their places between the list's tab stops: a
// text too long for its place is cut with an ellipsis, and its tooltip shows it whole.
class TabbedLineDelegate : public QStyledItemDelegate {
public:
  explicit TabbedLineDelegate(ListBoxControl* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

private:
  // Not owned: the list is the delegate's parent and deletes it.
  ListBoxControl* list_;
};

class ListBoxControl : public QListView, public ControlWidget {
public:
  // Pixels between the item's left edge and its text; ColumnPositions counts from after this
  // margin.
  static constexpr int kTextMargin = 2;

  ListBoxControl(int id, DWORD style, QWidget* parent)
      : QListView(parent), ControlWidget(id, style), lines_(new LineModel(this)) {
    setModel(lines_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setItemDelegate(new TabbedLineDelegate(this));
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    if (TakeEditFrame(this, &editFrame_)) setViewportMargins(editFrame_, editFrame_, editFrame_, editFrame_);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
      if (!programmatic_ && (Style() & LBS_NOTIFY)) SendControlCommand(this, LBN_SELCHANGE);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
      if (Style() & LBS_NOTIFY) SendControlCommand(this, LBN_DBLCLK);
    });
  }

  int count() const { return lines_->Count(); }
  QString Text(int row) const { return lines_->Text(row); }
  QModelIndex Index(int row) const { return lines_->index(row, 0); }

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    programmatic_ = true;
    bool handled = Handle(message, wParam, lParam, result);
    programmatic_ = false;
    return handled;
  }

  // As Insert(-1, line) for each line in turn, in one insertion where the list is not sorted;
  // takes the lines.
  int Append(ListBoxLines::Texts& lines) {
    programmatic_ = true;
    if (Style() & LBS_SORT) {
      std::size_t begin = 0;
      for (std::uint32_t end : lines.ends) {
        Insert(-1, std::string_view(lines.text).substr(begin, end - begin));
        begin = end;
      }
      lines = ListBoxLines::Texts();
    } else {
      lines_->Append(lines);
    }
    programmatic_ = false;
    return count();
  }
  void SetText(const QString&) override {}
  QString Text() const override { return QString(); }

protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Paint && editFrame_ > 0) PaintEditFrame(this, editFrame_);
    const bool handled = QListView::event(event);
    if (event->type() == QEvent::Show && scrollOnShow_) {
      scrollOnShow_ = false;
      if (currentIndex().isValid()) scrollTo(currentIndex());
    }
    return handled;
  }
  // The user's clicks and keys always leave one line selected, as the platform's
  // single-selection list does: Ctrl+click does not toggle the selected line off, and a click
  // below the last line keeps the selection.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
    QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
      return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
  }

public:
  // x of each column of a line, from the text's left edge: column k starts at the k-th tab
  // stop, whatever the length of the texts before it.
  std::vector<int> ColumnPositions(const QString& line) const {
    std::vector<int> positions;
    const auto count = line.count(QLatin1Char('\t')) + 1;
    for (int k = 0; k < count; ++k) positions.push_back(TabStop(k));
    return positions;
  }

  // One column of a line as it is drawn: its text, whole or cut with an ellipsis, and its place
  // (in the line's rectangle, whose left edge is line.left()).
  struct Column {
    QString whole;
    QString shown;
    QRect place;
  };
  std::vector<Column> Columns(const QString& line, const QRect& lineRect) const {
    QFontMetrics metrics(font());
    const QRect area = lineRect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    // A column's text ends a little before the next column's stop, so two columns never touch.
    const int gap = std::max(2, AverageCharWidth(metrics) / 2);
    const QStringList texts = line.split(QLatin1Char('\t'));
    std::vector<Column> columns;
    for (int k = 0; k < texts.size(); ++k) {
      const int left = area.left() + TabStop(k);
      const int right = k + 1 < texts.size() ? area.left() + TabStop(k + 1) - gap : area.right() + 1;
      QRect place(left, area.top(), std::max(0, right - left), area.height());
      columns.push_back({texts[k], metrics.elidedText(texts[k], Qt::ElideRight, place.width()), place});
    }
    return columns;
  }

private:
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int index = IndexParam(wParam);
    bool validIndex = index >= 0 && index < count();
    switch (message) {
      case LB_ADDSTRING: *result = Insert(-1, Bytes(TextParam(lParam))); return true;
      case LB_INSERTSTRING: *result = Insert(index, Bytes(TextParam(lParam))); return true;
      case LB_DELETESTRING:
        if (!validIndex) {
          *result = LB_ERR;
        } else {
          lines_->Remove(index);
          *result = count();
        }
        return true;
      case LB_RESETCONTENT:
        lines_->Clear();
        *result = 0;
        return true;
      case LB_SETCURSEL:
        if (!validIndex) {
          clearSelection();
          selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::ClearAndSelect);
          *result = LB_ERR;
        } else {
          selectionModel()->setCurrentIndex(Index(index), QItemSelectionModel::ClearAndSelect);
          // A list not yet shown is laid out when it is shown: the line is scrolled into view
          // then, rather than the list being laid out twice, now and for the window's size.
          if (isVisible())
            scrollTo(Index(index));
          else
            scrollOnShow_ = true;
          *result = index;
        }
        return true;
      case LB_GETCURSEL: {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        *result = selected.isEmpty() ? LB_ERR : selected.first().row();
        return true;
      }
      // The text as the list shows it, in UTF-8.
      case LB_GETTEXT: *result = validIndex ? CopyWhole(Text(index), lParam) : LB_ERR; return true;
      case LB_GETTEXTLEN: *result = validIndex ? static_cast<LRESULT>(ToUtf8(Text(index)).size()) : LB_ERR; return true;
      case LB_GETCOUNT: *result = count(); return true;
      case LB_SETTABSTOPS: {
        const int* stops = reinterpret_cast<const int*>(lParam);
        tabStops_.assign(stops, stops ? stops + std::max(0, index) : stops);
        viewport()->update();
        *result = TRUE;
        return true;
      }
      default: return false;
    }
  }

  static std::string_view Bytes(const char* text) { return text ? std::string_view(text) : std::string_view(); }

  int Insert(int index, std::string_view line) {
    if (Style() & LBS_SORT) {
      const QString text = FromUtf8(line);
      index = 0;
      while (index < count() && QString::compare(Text(index), text, Qt::CaseInsensitive) <= 0) ++index;
    } else if (index < 0 || index > count()) {
      index = count();
    }
    lines_->Insert(index, line);
    return index;
  }

  // The k-th tab stop in pixels (the 0th is the text's left edge). Tab stops are in dialog
  // units of the list's font; with none, every 32 units; with one, every that many units; past
  // the last of several, every 32 units again.
  int TabStop(int k) const {
    if (k <= 0) return 0;
    int charWidth = AverageCharWidth(QFontMetrics(font()));
    auto pixels = [charWidth](int units) { return MulDivRounded(units, charWidth, 4); };
    const int count = static_cast<int>(tabStops_.size());
    if (count > 1 && k <= count) return pixels(tabStops_[static_cast<std::size_t>(k - 1)]);
    if (count > 1) return pixels(tabStops_.back()) + (k - count) * std::max(1, pixels(32));
    return k * std::max(1, count == 1 && tabStops_[0] > 0 ? pixels(tabStops_[0]) : pixels(32));
  }

  LineModel* lines_;
  std::vector<int> tabStops_;
  bool programmatic_ = false;
  bool scrollOnShow_ = false;  // the current line is scrolled into view when the list is shown
  int editFrame_ = 0;          // the width of the edit frame drawn in place of the plain one
};

TabbedLineDelegate::TabbedLineDelegate(ListBoxControl* list) : QStyledItemDelegate(list), list_(list) {}

void TabbedLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  QString line = background.text;
  background.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  painter->save();
  bool selected = option.state & QStyle::State_Selected;
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(list_->font());
  for (const ListBoxControl::Column& column : list_->Columns(line, option.rect)) {
    painter->setClipRect(column.place);
    painter->drawText(column.place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, column.shown);
  }
  // The current line of a list that has the focus shows the focus frame: a dotted line around
  // it in the colour of its text.
  if (option.state & QStyle::State_HasFocus) {
    painter->setClipping(false);
    painter->setPen(QPen(painter->pen().color(), 0, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5));
  }
  painter->restore();
}

bool TabbedLineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  for (const ListBoxControl::Column& column : list_->Columns(index.data(Qt::DisplayRole).toString(), option.rect)) {
    if (!column.place.contains(event->pos()) || column.shown == column.whole) continue;
    QToolTip::showText(event->globalPos(), column.whole.trimmed(), view, column.place);
    return true;
  }
  QToolTip::hideText();
  event->ignore();
  return false;
}

QSize TabbedLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Measured with the list's font, the one paint() uses, plus 2 pixels.
  size.setHeight(QFontMetrics(list_->font()).height() + 2);
  return size;
}

// Null for a null window and for one whose widget is not a list box.
ListBoxControl* AsListBox(const CWnd* window) {
  return window ? dynamic_cast<ListBoxControl*>(window->Widget()) : nullptr;
}

}  // namespace

QWidget* MakeListBox(int id, DWORD style, QWidget* parent) { return new ListBoxControl(id, style, parent); }

ListBoxLines::ListBoxLines() : texts_(std::make_unique<Texts>()) {}
ListBoxLines::~ListBoxLines() = default;
void ListBoxLines::Add(std::string_view line) {
  texts_->text.append(line);
  texts_->ends.push_back(static_cast<std::uint32_t>(texts_->text.size()));
}
std::size_t ListBoxLines::Count() const { return texts_->ends.size(); }

int CListBox::AddLines(ListBoxLines& lines) {
  ListBoxControl* list = AsListBox(this);
  if (!list) return LB_ERR;
  return list->Append(*lines.texts_);
}

int CListBox::AddString(const char* text) {
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
int CListBox::GetCount() const { return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCOUNT)); }
int CListBox::SetCurSel(int index) {
  return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(index))));
}
int CListBox::GetCurSel() const { return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCURSEL)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
BOOL CListBox::SetTabStops(int count, const int* stops) {
  return static_cast<BOOL>(SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops)));
}
int CListBox::GetText(int index, char* buffer) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETTEXT, static_cast<WPARAM>(index),
                                                                   reinterpret_cast<LPARAM>(buffer)));
}
void CListBox::GetText(int index, std::string& text) const {
  int length = GetTextLen(index);
  text.clear();
  if (length < 0) return;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  GetText(index, buffer.data());
  text.assign(buffer.data(), static_cast<std::size_t>(length));
}
int CListBox::GetTextLen(int index) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
}
std::vector<int> CListBox::ColumnPositions(int index) const {
  ListBoxControl* list = AsListBox(this);
  if (!list || index < 0 || index >= list->count()) return {};
  return list->ColumnPositions(list->Text(index));
}
std::vector<std::string> CListBox::ColumnTexts(int index) const {
  ListBoxControl* list = AsListBox(this);
  if (!list || index < 0 || index >= list->count()) return {};
  std::vector<std::string> texts;
  for (const auto& column : list->Columns(list->Text(index), list->visualRect(list->Index(index))))
    texts.push_back(ToUtf8(column.shown));
  return texts;
}
