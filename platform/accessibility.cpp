// The accessible interfaces of the layer's windows and controls.
#include "platform/accessibility.h"

#include "platform/control_factory.h"
#include "platform/list_box.h"
#include "platform/messages.h"
#include "platform/up_down.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QFocusFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// ---- Which controls a group holds ----------------------------------------------------------

bool IsLayerWindow(const QWidget* widget) {
  if (!widget || !widget->isWindow()) return false;
  CWnd* window = CWnd::FromWidget(const_cast<QWidget*>(widget));
  return window && window->Widget() == widget;
}

bool IsGroup(const QWidget* widget) { return qobject_cast<const QGroupBox*>(widget) != nullptr; }

// Whether a modal window holds the input away from the widget's window: the modal window is
// neither that window nor one it lies over. The keyboard and the mouse cannot reach such a
// control, and a screen reader may not act on it either: a Copy pressed behind the open editor
// would open a second editor over the event the first one edits.
bool BlockedByModal(const QWidget* widget) {
  QWindow* modal = QGuiApplication::modalWindow();
  if (!modal || !widget) return false;
  for (QWindow* window = widget->window()->windowHandle(); window; window = window->transientParent())
    if (window == modal) return false;
  return true;
}

// The child widgets screen readers see, in the order Qt's own interfaces list them.
std::vector<QWidget*> ChildWidgets(const QWidget* parent) {
  std::vector<QWidget*> widgets;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow() || qobject_cast<QFocusFrame*>(widget) || qobject_cast<QMenu*>(widget) ||
        widget->objectName() == QLatin1String("qt_rubberband"))
      continue;
    widgets.push_back(widget);
  }
  return widgets;
}

long long Area(const QRect& r) { return static_cast<long long>(r.width()) * r.height(); }

// The innermost group box among groups whose rectangle holds the control's; none for a control
// of no size (the hidden stand-ins of a template) or outside every group.
QWidget* InnermostGroup(const QWidget* control, const std::vector<QWidget*>& groups) {
  const QRect place = control->geometry();
  if (place.isEmpty()) return nullptr;
  QWidget* owner = nullptr;
  for (QWidget* group : groups) {
    const QRect frame = group->geometry();
    // A group never holds one of its own size, so that no two groups hold each other.
    if (group == control || frame == place || !frame.contains(place)) continue;
    if (!owner || Area(frame) < Area(owner->geometry())) owner = group;
  }
  return owner;
}

// A window's controls as screen readers see them: each group box holds the controls inside its
// rectangle, as it frames them on the screen, though they are all the window's child widgets
// (moving them into the group would move their places and their tab order).
class GroupedControls {
public:
  explicit GroupedControls(const QWidget* window) : all_(ChildWidgets(window)) {
    for (QWidget* widget : all_)
      if (IsGroup(widget)) groups_.push_back(widget);
    for (QWidget* widget : all_) {
      QWidget* group = groups_.empty() ? nullptr : InnermostGroup(widget, groups_);
      owner_[widget] = group;
      if (group) filled_.insert(group);
    }
  }

  QWidget* GroupOf(const QWidget* widget) const {
    auto found = owner_.find(widget);
    return found == owner_.end() ? nullptr : found->second;
  }

  // The children of container (nullptr: the window) in the window's order of its child
  // widgets. A group that holds controls stands where the first of them stands: group boxes
  // lie at the bottom of the stacking order, which puts them first among the child widgets.
  std::vector<QWidget*> ChildrenOf(const QWidget* container) const {
    std::vector<QWidget*> children;
    std::unordered_set<const QWidget*> listed;
    for (QWidget* widget : all_) {
      if (filled_.count(widget)) continue;
      QWidget* top = widget;
      while (top && GroupOf(top) != container) top = GroupOf(top);
      if (top && listed.insert(top).second) children.push_back(top);
    }
    return children;
  }

private:
  std::vector<QWidget*> all_;
  std::vector<QWidget*> groups_;
  std::unordered_map<const QWidget*, QWidget*> owner_;
  std::unordered_set<const QWidget*> filled_;
};

// The accessible parent of a control of the layer's windows: the group box that holds it, else
// its window.
QAccessibleInterface* ParentOf(QWidget* control) {
  QWidget* window = control->parentWidget();
  if (!window) return QAccessible::queryAccessibleInterface(qApp);
  QWidget* group = IsLayerWindow(window) ? GroupedControls(window).GroupOf(control) : nullptr;
  return QAccessible::queryAccessibleInterface(group ? group : window);
}

std::vector<QWidget*> AccessibleChildren(QWidget* widget) {
  if (widget->isWindow()) return GroupedControls(widget).ChildrenOf(nullptr);
  if (!IsGroup(widget) || !IsLayerWindow(widget->parentWidget())) return {};
  return GroupedControls(widget->parentWidget()).ChildrenOf(widget);
}

int IndexOfWidget(const std::vector<QWidget*>& widgets, const QAccessibleInterface* child) {
  if (!child) return -1;
  auto found = std::find(widgets.begin(), widgets.end(), child->object());
  return found == widgets.end() ? -1 : static_cast<int>(found - widgets.begin());
}

QAccessibleInterface* InterfaceOf(const std::vector<QWidget*>& widgets, int index) {
  if (index < 0 || index >= static_cast<int>(widgets.size())) return nullptr;
  return QAccessible::queryAccessibleInterface(widgets[static_cast<std::size_t>(index)]);
}

// ---- Windows and up-down controls ----------------------------------------------------------

// A dialog of the layer, or the main window, in its role; its children are its controls with
// each group box holding its own.
class WindowAccessible : public QAccessibleWidget {
public:
  WindowAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  int childCount() const override { return static_cast<int>(AccessibleChildren(widget()).size()); }
  QAccessibleInterface* child(int index) const override { return InterfaceOf(AccessibleChildren(widget()), index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return IndexOfWidget(AccessibleChildren(widget()), child);
  }
};

// An up-down control: a spin button over the position that its messages give.
class SpinAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit SpinAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessibleInterface* parent() const override { return ParentOf(widget()); }

  // Named as its field is: the field's own name or its label's.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      if (QWidget* buddy = Buddy()) {
        if (!buddy->accessibleName().isEmpty()) return buddy->accessibleName();
        if (QAccessibleInterface* field = QAccessible::queryAccessibleInterface(buddy))
          return field->text(QAccessible::Name);
      }
    }
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override {
    return static_cast<short>(LOWORD(static_cast<WPARAM>(Window()->SendMessage(UDM_GETPOS))));
  }
  void setCurrentValue(const QVariant& value) override {
    if (BlockedByModal(widget())) return;
    Window()->SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(value.toInt()), 0));
  }
  QVariant maximumValue() const override {
    const auto [lower, upper] = Range();
    return std::max(lower, upper);
  }
  QVariant minimumValue() const override {
    const auto [lower, upper] = Range();
    return std::min(lower, upper);
  }
  QVariant minimumStepSize() const override { return 1; }

private:
  CWnd* Window() const { return CWnd::FromWidget(widget()); }
  QWidget* Buddy() const {
    auto* buddy = reinterpret_cast<CWnd*>(Window()->SendMessage(UDM_GETBUDDY));
    return buddy ? buddy->Widget() : nullptr;
  }
  std::pair<int, int> Range() const {
    const auto range = static_cast<WPARAM>(Window()->SendMessage(UDM_GETRANGE));
    return {static_cast<short>(HIWORD(range)), static_cast<short>(LOWORD(range))};
  }
};

// ---- Any other control: Qt's own interface, in its group ----------------------------------

// Qt's own interface of a control (the one the other factories give), with the control's group
// box as its parent and, for a group box, the controls it holds as its children after its own.
// Everything else is Qt's: role, name, states, text, actions, value.
class ControlAccessible : public QAccessibleInterface {
public:
  explicit ControlAccessible(QAccessibleInterface* qtOwn)
      : own_(QAccessible::uniqueId(qtOwn)), widget_(Widget(qtOwn)) {}

  bool isValid() const override { return Own() && Own()->isValid() && widget_; }
  QObject* object() const override { return Own() ? Own()->object() : nullptr; }
  QWindow* window() const override { return Own() ? Own()->window() : nullptr; }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    return Own() ? Own()->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
  }
  QAccessibleInterface* focusChild() const override { return Own() ? Own()->focusChild() : nullptr; }

  QAccessibleInterface* childAt(int x, int y) const override {
    for (QWidget* member : Members()) {
      QAccessibleInterface* child = QAccessible::queryAccessibleInterface(member);
      if (child && child->isValid() && child->rect().contains(x, y)) return child;
    }
    return Own() ? Own()->childAt(x, y) : nullptr;
  }
  QAccessibleInterface* parent() const override { return widget_ ? ParentOf(widget_) : nullptr; }
  QAccessibleInterface* child(int index) const override {
    const int own = OwnChildCount();
    if (index < own) return Own()->child(index);
    return InterfaceOf(Members(), index - own);
  }
  int childCount() const override { return OwnChildCount() + static_cast<int>(Members().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!Own()) return -1;
    const int own = Own()->indexOfChild(child);
    if (own >= 0) return own;
    const int member = IndexOfWidget(Members(), child);
    return member < 0 ? -1 : OwnChildCount() + member;
  }

  QString text(QAccessible::Text t) const override { return Own() ? Own()->text(t) : QString(); }
  void setText(QAccessible::Text t, const QString& text) override {
    if (Own() && !BlockedByModal(widget_)) Own()->setText(t, text);
  }
  QRect rect() const override { return Own() ? Own()->rect() : QRect(); }
  QAccessible::Role role() const override { return Own() ? Own()->role() : QAccessible::NoRole; }
  QAccessible::State state() const override {
    if (Own()) return Own()->state();
    QAccessible::State gone;
    gone.invalid = true;
    return gone;
  }
  QColor foregroundColor() const override { return Own() ? Own()->foregroundColor() : QColor(); }
  QColor backgroundColor() const override { return Own() ? Own()->backgroundColor() : QColor(); }
  // A control behind a modal window offers nothing to act on or change.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (!Own()) return nullptr;
    const bool acts = type == QAccessible::ActionInterface || type == QAccessible::EditableTextInterface;
    if (acts && BlockedByModal(widget_)) return nullptr;
    return Own()->interface_cast(type);
  }
  void virtual_hook(int id, void* data) override {
    if (Own()) Own()->virtual_hook(id, data);
  }

private:
  static QWidget* Widget(QAccessibleInterface* qtOwn) { return qobject_cast<QWidget*>(qtOwn->object()); }
  // Qt's interface lives in the same cache, for the same widget, and goes with the widget.
  QAccessibleInterface* Own() const { return QAccessible::accessibleInterface(own_); }
  int OwnChildCount() const { return Own() ? Own()->childCount() : 0; }
  std::vector<QWidget*> Members() const {
    return widget_ && IsGroup(widget_) ? AccessibleChildren(widget_) : std::vector<QWidget*>();
  }

  QAccessible::Id own_;
  QPointer<QWidget> widget_;
};

// ---- The list box as a table of its lines' columns -----------------------------------------

class ListAccessible;

// A list box's lines through its view and its model.
int LineCount(const QListView* list) { return list->model() ? list->model()->rowCount() : 0; }
QModelIndex LineIndex(const QListView* list, int row) {
  return list->model() && row >= 0 ? list->model()->index(row, 0) : QModelIndex();
}
QString LineText(const QListView* list, int row) { return LineIndex(list, row).data(Qt::DisplayRole).toString(); }
bool IsLineSelected(const QListView* list, int row) {
  const QModelIndex line = LineIndex(list, row);
  return line.isValid() && list->selectionModel() && list->selectionModel()->isSelected(line);
}
int CurrentLine(const QListView* list) { return list->currentIndex().isValid() ? list->currentIndex().row() : -1; }

// A cell of the list (one column of one line), or the header of a column: an interface of
// its own with no object, kept by the list's interface while its line stands where it stood.
class ListCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
  ListCellAccessible(QListView* list, int row, int column) : list_(list), row_(row), column_(column) {}

  bool IsHeader() const { return row_ < 0; }
  int Row() const { return row_; }
  int Column() const { return column_; }

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface && !IsHeader())
      return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
  }

  bool isSelected() const override { return list_ && IsLineSelected(list_, row_); }
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(list_.data()); }

private:
  ListAccessible* List() const;

  QPointer<QListView> list_;
  int row_;
  int column_;
};

// The labels right above the list that head its columns, and where the columns start.
struct ListColumns {
  int count = 1;
  std::vector<int> starts;         // x of each column's text in the list's own coordinates
  std::vector<QWidget*> headings;  // per column, or nullptr
};

// A list box of the layer's windows. With tab stops its lines are rows of tab-separated
// columns under the labels above it, and it is a table: each line a row, each column's text a
// cell, each label over a column that column's header. Without, it is a list of its lines.
class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
  explicit ListAccessible(QListView* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~ListAccessible() override {
    DropCells();
    for (const auto& [column, id] : headers_) QAccessible::deleteAccessibleInterface(id);
  }

  QListView* ListWidget() const { return static_cast<QListView*>(widget()); }
  bool IsTable() const {
    const ControlWidget* control = AsControl(widget());
    return control && (control->Style() & LBS_USETABSTOPS);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::Role role() const override { return IsTable() ? QAccessible::Table : QAccessible::List; }
  QAccessibleInterface* parent() const override { return ParentOf(widget()); }

  // The cells column by column, then the column headers: the list's own events name a line by
  // its row among the children (its focus and its selection), and the first column's cell
  // stands for the line.
  int childCount() const override {
    const ListColumns columns = Columns();
    return rowCount() * columns.count + HeaderCount(columns);
  }
  QAccessibleInterface* child(int index) const override {
    const ListColumns columns = Columns();
    const int rows = rowCount();
    if (index < 0) return nullptr;
    if (index < rows * columns.count) return cellAt(index % rows, index / rows);
    index -= rows * columns.count;
    for (int column = 0; column < columns.count; ++column)
      if (columns.headings[static_cast<std::size_t>(column)] && index-- == 0) return Header(column);
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* cell = dynamic_cast<const ListCellAccessible*>(child);
    if (!cell || cell->parent() != this) return -1;
    const ListColumns columns = Columns();
    const int rows = rowCount();
    if (!cell->IsHeader()) return cell->Column() * rows + cell->Row();
    int index = rows * columns.count;
    for (int column = 0; column < cell->Column() && column < columns.count; ++column)
      if (columns.headings[static_cast<std::size_t>(column)]) ++index;
    return index;
  }
  QAccessibleInterface* focusChild() const override {
    const int current = CurrentLine(ListWidget());
    if (ListWidget()->hasFocus() && current >= 0) return cellAt(current, 0);
    return QAccessibleWidget::focusChild();
  }

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    auto& id = cells_[{row, column}];
    if (!id || !QAccessible::accessibleInterface(id))
      id = QAccessible::registerAccessibleInterface(new ListCellAccessible(ListWidget(), row, column));
    return QAccessible::accessibleInterface(id);
  }
  int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    const int columns = columnCount();
    for (int row : selectedRows())
      for (int column = 0; column < columns; ++column) cells.append(cellAt(row, column));
    return cells;
  }
  QString columnDescription(int column) const override {
    QAccessibleInterface* header = Header(column);
    return header ? header->text(QAccessible::Name) : QString();
  }
  QString rowDescription(int) const override { return QString(); }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override { return Columns().count; }
  int rowCount() const override { return LineCount(ListWidget()); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> rows;
    if (QItemSelectionModel* selection = ListWidget()->selectionModel())
      for (const QModelIndex& line : selection->selectedIndexes()) rows.append(line.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override { return IsLineSelected(ListWidget(), row); }
  // As a click selects it: the list's window hears of the change.
  bool selectRow(int row) override {
    if (row < 0 || row >= rowCount() || !ListWidget()->isEnabled() || BlockedByModal(ListWidget())) return false;
    ListWidget()->selectionModel()->setCurrentIndex(LineIndex(ListWidget(), row), QItemSelectionModel::ClearAndSelect);
    return true;
  }
  bool selectColumn(int) override { return false; }
  // The list keeps its one selected line, as a click does.
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  // Lines that come or go move the others: their cells go, and new ones are made when asked.
  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) DropCells();
  }

  // What a cell shows: its column of the line, without the spaces around it.
  QString CellText(int row, int column) const {
    if (row < 0 || row >= rowCount()) return QString();
    const QString line = LineText(ListWidget(), row);
    if (!IsTable()) return column == 0 ? line : QString();
    return line.section(QLatin1Char('\t'), column, column).trimmed();
  }
  // Where it shows it, on the screen.
  QRect CellRect(int row, int column) const {
    if (row < 0 || row >= rowCount()) return QRect();
    QRect line = ListWidget()->visualRect(LineIndex(ListWidget(), row));
    line.moveTopLeft(ListWidget()->viewport()->mapToGlobal(line.topLeft()));
    const ListColumns columns = Columns();
    if (columns.count <= 1) return line;
    const int offset = ListWidget()->viewport()->mapTo(ListWidget(), QPoint(0, 0)).x();
    auto x = [&](int k) { return line.left() - offset + columns.starts[static_cast<std::size_t>(k)]; };
    const int right = column + 1 < columns.count ? x(column + 1) - 1 : line.right();
    return QRect(QPoint(x(column), line.top()), QPoint(std::max(x(column), right), line.bottom()));
  }
  QAccessibleInterface* Header(int column) const {
    const ListColumns columns = Columns();
    if (column < 0 || column >= columns.count || !columns.headings[static_cast<std::size_t>(column)]) return nullptr;
    auto& id = headers_[column];
    if (!id || !QAccessible::accessibleInterface(id))
      id = QAccessible::registerAccessibleInterface(new ListCellAccessible(ListWidget(), -1, column));
    return QAccessible::accessibleInterface(id);
  }
  QWidget* Heading(int column) const {
    const ListColumns columns = Columns();
    return column >= 0 && column < columns.count ? columns.headings[static_cast<std::size_t>(column)] : nullptr;
  }

  ListColumns Columns() const;

private:
  static int HeaderCount(const ListColumns& columns) {
    return static_cast<int>(
        std::count_if(columns.headings.begin(), columns.headings.end(), [](QWidget* w) { return w; }));
  }
  void DropCells() {
    for (const auto& [place, id] : cells_) QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
  }

  mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
  mutable std::map<int, QAccessible::Id> headers_;
};

// The columns: as many as the line with the most tab stops has, or as there are labels over
// the list. The labels are the row of labels right above the list (none closer to it stands
// between), each over the column whose start lies nearest its left edge.
ListColumns ListAccessible::Columns() const {
  ListColumns columns;
  if (!IsTable()) {
    columns.starts = {0};
    columns.headings = {nullptr};
    return columns;
  }
  QListView* list = ListWidget();
  int widest = -1;
  const int rows = LineCount(list);
  for (int row = 0; row < rows; ++row) {
    const int count = LineIndex(list, row).data(kListLineTabsRole).toInt() + 1;
    if (widest < 0 || count > columns.count) {
      widest = row;
      columns.count = count;
    }
  }
  const QRect area = list->geometry();
  std::vector<QWidget*> labels;
  QWidget* lowest = nullptr;
  if (QWidget* window = list->parentWidget()) {
    for (QWidget* widget : ChildWidgets(window)) {
      auto* label = qobject_cast<QLabel*>(widget);
      if (!label || label->isHidden() || label->text().isEmpty()) continue;
      const QRect r = label->geometry();
      const bool above = r.bottom() <= area.top() && area.top() - r.bottom() <= r.height();
      if (r.isEmpty() || !above || r.left() < area.left() - r.height() || r.left() > area.right()) continue;
      labels.push_back(label);
      if (!lowest || r.bottom() > lowest->geometry().bottom()) lowest = label;
    }
  }
  // The row of the lowest one: the labels beside it.
  labels.erase(std::remove_if(labels.begin(), labels.end(),
                              [&](QWidget* label) { return label->geometry().bottom() < lowest->geometry().top(); }),
               labels.end());
  std::sort(labels.begin(), labels.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  if (widest < 0) columns.count = std::max(1, static_cast<int>(labels.size()));
  columns.headings.assign(static_cast<std::size_t>(columns.count), nullptr);
  if (widest >= 0) {
    const CListBox* box = static_cast<const CListBox*>(CWnd::FromWidget(list));
    const std::vector<int> positions = box ? box->ColumnPositions(widest) : std::vector<int>();
    const int textLeft = list->viewport()->mapTo(list, QPoint(0, 0)).x();
    for (int k = 0; k < columns.count; ++k)
      columns.starts.push_back(textLeft +
                               (k < static_cast<int>(positions.size()) ? positions[static_cast<std::size_t>(k)] : 0));
    // Each label over the nearest column start; of two over one column, the nearer.
    std::vector<int> distance(static_cast<std::size_t>(columns.count), INT_MAX);
    for (QWidget* label : labels) {
      const int x = label->x() - area.left();
      int nearest = 0;
      for (int k = 1; k < columns.count; ++k)
        if (std::abs(columns.starts[static_cast<std::size_t>(k)] - x) <
            std::abs(columns.starts[static_cast<std::size_t>(nearest)] - x))
          nearest = k;
      const int d = std::abs(columns.starts[static_cast<std::size_t>(nearest)] - x);
      if (d < distance[static_cast<std::size_t>(nearest)]) {
        distance[static_cast<std::size_t>(nearest)] = d;
        columns.headings[static_cast<std::size_t>(nearest)] = label;
      }
    }
  } else {
    // No line to measure: the labels head the columns from the left.
    for (std::size_t k = 0; k < labels.size(); ++k) {
      columns.starts.push_back(labels[k]->x() - area.left());
      columns.headings[k] = labels[k];
    }
  }
  return columns;
}

ListAccessible* ListCellAccessible::List() const {
  return list_ ? dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(list_.data())) : nullptr;
}

bool ListCellAccessible::isValid() const {
  ListAccessible* table = List();
  if (!table || column_ >= table->columnCount()) return false;
  return IsHeader() ? table->Heading(column_) != nullptr : row_ < table->rowCount();
}

QString ListCellAccessible::text(QAccessible::Text t) const {
  ListAccessible* table = List();
  if (t != QAccessible::Name || !table) return QString();
  if (!IsHeader()) return table->CellText(row_, column_);
  QWidget* heading = table->Heading(column_);
  QAccessibleInterface* label = heading ? QAccessible::queryAccessibleInterface(heading) : nullptr;
  return label ? label->text(QAccessible::Name) : QString();
}

QRect ListCellAccessible::rect() const {
  ListAccessible* table = List();
  if (!table) return QRect();
  if (!IsHeader()) return table->CellRect(row_, column_);
  QWidget* heading = table->Heading(column_);
  return heading ? QRect(heading->mapToGlobal(QPoint(0, 0)), heading->size()) : QRect();
}

QAccessible::Role ListCellAccessible::role() const {
  if (IsHeader()) return QAccessible::ColumnHeader;
  ListAccessible* table = List();
  return table && table->IsTable() ? QAccessible::Cell : QAccessible::ListItem;
}

QAccessible::State ListCellAccessible::state() const {
  QAccessible::State state;
  if (!isValid()) {
    state.invalid = true;
    return state;
  }
  if (IsHeader()) return state;
  state.selectable = true;
  state.focusable = true;
  state.selected = isSelected();
  state.focused = column_ == 0 && list_->hasFocus() && CurrentLine(list_) == row_;
  state.disabled = !list_->isEnabled();
  const QRect shown(list_->viewport()->mapToGlobal(QPoint(0, 0)), list_->viewport()->size());
  if (!shown.intersects(rect())) state.invisible = true;
  return state;
}

QList<QAccessibleInterface*> ListCellAccessible::columnHeaderCells() const {
  ListAccessible* table = List();
  QAccessibleInterface* header = table ? table->Header(column_) : nullptr;
  return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

// ---- The factory ---------------------------------------------------------------------------

// The control whose own Qt interface is being made just now (the factory then steps aside).
QObject* makingQtOwnFor = nullptr;

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (object == makingQtOwnFor) return nullptr;
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || qobject_cast<QDialog*>(widget)) return nullptr;
  if (widget->isWindow()) {
    CWnd* window = CWnd::FromWidget(widget);
    if (!window || window->Widget() != widget) return nullptr;
    return new WindowAccessible(widget, window == AfxGetMainWnd() ? QAccessible::Window : QAccessible::Dialog);
  }
  if (!IsLayerWindow(widget->parentWidget())) return nullptr;
  if (widget->property(kUpDownProperty).toBool()) return new SpinAccessible(widget);
  if (auto* list = qobject_cast<QListView*>(widget)) return new ListAccessible(list);
  // Qt's own interface first (it goes into the cache as well), then the one that puts it in
  // its group and that the cache gives out from now on, being the later of the two.
  QObject* outer = makingQtOwnFor;
  makingQtOwnFor = object;
  QAccessibleInterface* qtOwn = QAccessible::queryAccessibleInterface(object);
  makingQtOwnFor = outer;
  return qtOwn ? new ControlAccessible(qtOwn) : nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  static bool installed = false;
  if (installed) return;
  InstallRadioButtonAccessible();
  QAccessible::installFactory(Factory);
  installed = true;
}
