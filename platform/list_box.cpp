// The list box as a Qt widget with the delegate that draws its tab-separated columns, its
// messages and notifications, and the wrapper CListBox.
#include "platform/list_box.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListWidget>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace {

class ListBoxControl;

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
  ListBoxControl* list_;
};

class ListBoxControl : public QListWidget, public ControlWidget {
public:
  static constexpr int kTextMargin = 2;

  ListBoxControl(int id, DWORD style, QWidget* parent) : QListWidget(parent), ControlWidget(id, style) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setItemDelegate(new TabbedLineDelegate(this));
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    if (TakeEditFrame(this, &editFrame_)) setViewportMargins(editFrame_, editFrame_, editFrame_, editFrame_);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
      if (!programmatic_ && (Style() & LBS_NOTIFY)) SendControlCommand(this, LBN_SELCHANGE);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] {
      if (Style() & LBS_NOTIFY) SendControlCommand(this, LBN_DBLCLK);
    });
  }

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    programmatic_ = true;
    bool handled = Handle(message, wParam, lParam, result);
    programmatic_ = false;
    return handled;
  }

  // As Insert(-1, text) for each text in turn, in one insertion where the list is not sorted.
  int Append(QStringList& texts) {
    programmatic_ = true;
    if (Style() & LBS_SORT) {
      for (const QString& text : texts) Insert(-1, text);
    } else {
      addItems(texts);
    }
    texts.clear();
    programmatic_ = false;
    return count();
  }
  void SetText(const QString&) override {}
  QString Text() const override { return QString(); }

protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Paint && editFrame_ > 0) PaintEditFrame(this, editFrame_);
    const bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Show && scrollOnShow_) {
      scrollOnShow_ = false;
      if (QListWidgetItem* current = currentItem()) scrollToItem(current);
    }
    return handled;
  }
  // The user's clicks and keys always leave one line selected, as the platform's
  // single-selection list does: Ctrl+click does not toggle the selected line off, and a click
  // below the last line keeps the selection.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
    QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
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
      case LB_ADDSTRING: *result = Insert(-1, FromUtf8(TextParam(lParam))); return true;
      case LB_INSERTSTRING: *result = Insert(index, FromUtf8(TextParam(lParam))); return true;
      case LB_DELETESTRING:
        if (!validIndex) {
          *result = LB_ERR;
        } else {
          delete takeItem(index);
          *result = count();
        }
        return true;
      case LB_RESETCONTENT:
        clear();
        *result = 0;
        return true;
      case LB_SETCURSEL:
        if (!validIndex) {
          clearSelection();
          setCurrentRow(-1);
          *result = LB_ERR;
        } else {
          setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
          // A list not yet shown is laid out when it is shown: the line is scrolled into view
          // then, rather than the list being laid out twice, now and for the window's size.
          if (isVisible())
            scrollToItem(item(index));
          else
            scrollOnShow_ = true;
          *result = index;
        }
        return true;
      case LB_GETCURSEL: {
        QList<QListWidgetItem*> selected = selectedItems();
        *result = selected.isEmpty() ? LB_ERR : row(selected.first());
        return true;
      }
      case LB_GETTEXT: *result = validIndex ? CopyWhole(item(index)->text(), lParam) : LB_ERR; return true;
      case LB_GETTEXTLEN:
        *result = validIndex ? static_cast<LRESULT>(ToUtf8(item(index)->text()).size()) : LB_ERR;
        return true;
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

  int Insert(int index, const QString& text) {
    if (Style() & LBS_SORT) {
      index = 0;
      while (index < count() && QString::compare(item(index)->text(), text, Qt::CaseInsensitive) <= 0) ++index;
    } else if (index < 0 || index > count()) {
      index = count();
    }
    insertItem(index, text);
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
  size.setHeight(QFontMetrics(list_->font()).height() + 2);
  return size;
}

ListBoxControl* AsListBox(const CWnd* window) {
  return window ? dynamic_cast<ListBoxControl*>(window->Widget()) : nullptr;
}

}  // namespace

QWidget* MakeListBox(int id, DWORD style, QWidget* parent) { return new ListBoxControl(id, style, parent); }

struct ListBoxLines::Texts {
  QStringList lines;
};

ListBoxLines::ListBoxLines() : texts_(std::make_unique<Texts>()) {}
ListBoxLines::~ListBoxLines() = default;
void ListBoxLines::Add(std::string_view line) { texts_->lines.append(FromUtf8(line)); }
std::size_t ListBoxLines::Count() const { return static_cast<std::size_t>(texts_->lines.size()); }

int CListBox::AddLines(ListBoxLines& lines) {
  ListBoxControl* list = AsListBox(this);
  if (!list) return LB_ERR;
  return list->Append(lines.texts_->lines);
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
  return list->ColumnPositions(list->item(index)->text());
}
std::vector<std::string> CListBox::ColumnTexts(int index) const {
  ListBoxControl* list = AsListBox(this);
  if (!list || index < 0 || index >= list->count()) return {};
  std::vector<std::string> texts;
  QListWidgetItem* line = list->item(index);
  for (const auto& column : list->Columns(line->text(), list->visualItemRect(line)))
    texts.push_back(ToUtf8(column.shown));
  return texts;
}
