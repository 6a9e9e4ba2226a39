/*
 * Makes the painted rows of a history list visible to assistive technology, since no widget stands
 * behind a row or its buttons. The view answers as a list, whose children are rows, whose children
 * in turn are the icon and buttons of a card. Row and part objects are created when first asked
 * for and kept by the view as registered ids, so repeated queries get the same object. They read
 * texts and positions live from the model and the view, and a press goes through the delegate. Any
 * change of the rows discards them all.
 */
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_view.h"

#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace call_activity {

namespace {

using Part = HistoryListView::Part;

CallRowDelegate::Button buttonOf(Part p) {
  switch (p) {
    case Part::call: return CallRowDelegate::Button::call;
    case Part::message: return CallRowDelegate::Button::message;
    case Part::menu: return CallRowDelegate::Button::menu;
    case Part::icon: break;
  }
  return CallRowDelegate::Button::none;
}

// Accepts a null view, which is what the accessible objects' guarded pointers become once the view
// is gone. The range is checked before kindAt, which throws for a row outside the list.
bool isCard(const HistoryListView* v, int row) {
  const HistoryListModel* m = v ? v->historyModel() : nullptr;
  return m && row >= 0 && row < m->rowCount() && m->kindAt(row) != HistoryListModel::Kind::header;
}

// A row's rectangle on the screen.
QRect rowOnScreen(const HistoryListView* v, int row) {
  const QRect r = v->visualRect(v->model()->index(row, 0));
  return QRect(v->viewport()->mapToGlobal(r.topLeft()), r.size());
}

// One row of the list: a card with parts as children, or a day header with none. It knows its row
// only by number, so it stands for whatever the model holds there.
class RowAccessible final : public QAccessibleInterface {
 public:
  RowAccessible(HistoryListView* view, int row) : view_(view), row_(row) {}

  bool isValid() const override { return view_ && row_ < view_->historyModel()->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  int childCount() const override { return isCard(view_, row_) ? HistoryListView::kParts : 0; }
  QAccessibleInterface* child(int i) const override {
    if (i < 0 || i >= childCount()) return nullptr;
    return view_->accessiblePart(row_, Part(i));
  }
  // Comparing addresses works because accessiblePart returns the stored object for a row and part,
  // not a new one on each call.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (view_->accessiblePart(row_, Part(i)) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    return view_->historyModel()->data(view_->historyModel()->index(row_, 0), Qt::AccessibleTextRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return isValid() ? rowOnScreen(view_, row_) : QRect(); }
  QAccessible::Role role() const override { return isCard(view_, row_) ? QAccessible::ListItem : QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) return s;
    // visualRect is relative to the viewport, so a row scrolled out of sight does not intersect
    // the viewport's own rectangle.
    const QRect r = view_->visualRect(view_->model()->index(row_, 0));
    s.invisible = !view_->isVisible();
    s.offscreen = !view_->viewport()->rect().intersects(r);
    return s;
  }

 private:
  QPointer<HistoryListView> view_;
  int row_;
};

// The direction icon or one of the buttons of a call's row.
class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PartAccessible(HistoryListView* view, int row, Part part) : view_(view), row_(row), part_(part) {}

  bool isValid() const override { return isCard(view_, row_); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  // Asks the view for the row instead of keeping a pointer to it, so the row object is created
  // here if nobody has asked for it yet.
  QAccessibleInterface* parent() const override { return view_ ? view_->accessibleRow(row_) : nullptr; }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (part_ == Part::icon) {
      if (t != QAccessible::Name) return {};
      const HistoryListModel* m = view_->historyModel();
      // The kind decides which accessor may be used: callAt and queueCallAt apply the row's item
      // index to different lists. Headers have already been ruled out by isValid.
      return m->kindAt(row_) == HistoryListModel::Kind::call ? rows::directionIcon(m->callAt(row_)).accessibleName
                                                              : rows::directionIcon(m->queueCallAt(row_)).accessibleName;
    }
    if (t == QAccessible::Name) return CallRowDelegate::accessibleName(buttonOf(part_));
    if (t == QAccessible::Description) return CallRowDelegate::tooltip(buttonOf(part_));
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // The row comes in screen coordinates, so the card and the part worked out from it are on the
    // screen too.
    const QRect card = CallRowDelegate::cardRect(rowOnScreen(view_, row_));
    if (part_ == Part::icon)
      return CallRowDelegate::iconRect(card, view_->historyModel()->kindAt(row_) == HistoryListModel::Kind::queueCall);
    return CallRowDelegate::buttonRect(card, buttonOf(part_));
  }
  QAccessible::Role role() const override { return part_ == Part::icon ? QAccessible::Graphic : QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    // A part takes over its row's flags, so it counts as on screen while any of the row is, even
    // if the part itself is scrolled out.
    if (view_ && view_->accessibleRow(row_)) s = view_->accessibleRow(row_)->state();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast matters because the result travels as void*: the action interface is the second
    // base class, so its address can differ from this. The icon offers no actions.
    if (t == QAccessible::ActionInterface && part_ != Part::icon) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList(); }
  void doAction(const QString& name) override {
    // The row is checked again at the time of the action, since it may no longer be a card.
    if (name != pressAction() || !isValid()) return;
    const QModelIndex index = view_->model()->index(row_, 0);
    view_->rowDelegate()->press(row_, buttonOf(part_), view_->visualRect(index), view_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<HistoryListView> view_;
  int row_;
  Part part_;
};

class ListAccessible final : public QAccessibleWidget {
 public:
  explicit ListAccessible(HistoryListView* view) : QAccessibleWidget(view, QAccessible::List) {}

  HistoryListView* view() const { return static_cast<HistoryListView*>(widget()); }
  int childCount() const override { return view()->historyModel()->rowCount(); }
  QAccessibleInterface* child(int i) const override {
    return i >= 0 && i < childCount() ? view()->accessibleRow(i) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (view()->accessibleRow(i) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Accessibility passes screen coordinates, while indexAt expects those of the viewport. A
    // point below the last row gives an invalid index and so no child.
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(local);
    return index.isValid() ? view()->accessibleRow(index.row()) : nullptr;
  }
};

// Qt asks a factory about objects of other classes as well; returning null leaves those to the
// other factories.
QAccessibleInterface* historyListFactory(const QString&, QObject* object) {
  if (auto* v = qobject_cast<HistoryListView*>(object)) return new ListAccessible(v);
  return nullptr;
}

}  // namespace

HistoryListView::HistoryListView(HistoryListModel* model, CallRowDelegate* delegate, QWidget* parent)
    : QListView(parent), model_(model), delegate_(delegate) {
  // The static makes the installation happen once per process, with the first view, however many
  // views follow. The comma expression only gives the void call a value to store.
  static const bool installed = (QAccessible::installFactory(historyListFactory), true);
  Q_UNUSED(installed);
  // setModel and setItemDelegate do not take ownership, so the view becomes the parent of both. A
  // model or delegate given to one view must therefore not be shared with another.
  model_->setParent(this);
  delegate_->setParent(this);
  setModel(model_);
  setItemDelegate(delegate_);
  // Rows are told apart by their place: any change of the rows makes them anew.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { forgetAccessible(); });
  connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { forgetAccessible(); });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { forgetAccessible(); });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { forgetAccessible(); });
}

// The model is a child object and still exists here; it is destroyed only afterwards, by the base
// class.
HistoryListView::~HistoryListView() { forgetAccessible(); }

// Deletes the registered objects, so a pointer handed out earlier by accessibleRow or
// accessiblePart is invalid afterwards. The maps are cleared as well, or the next lookup would
// find ids that no longer lead to an object.
void HistoryListView::forgetAccessible() {
  for (QAccessible::Id id : std::as_const(parts_)) QAccessible::deleteAccessibleInterface(id);
  for (QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
  parts_.clear();
  rows_.clear();
}

QAccessibleInterface* HistoryListView::accessibleRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return nullptr;
  if (auto it = rows_.constFind(row); it != rows_.constEnd()) return QAccessible::accessibleInterface(*it);
  auto* iface = new RowAccessible(this, row);
  // Registering hands the object to Qt's accessibility cache, which owns it from then on; the view
  // keeps just the id.
  rows_.insert(row, QAccessible::registerAccessibleInterface(iface));
  return iface;
}

QAccessibleInterface* HistoryListView::accessiblePart(int row, Part part) {
  if (!isCard(this, row)) return nullptr;
  // Row and part share one number, unique as long as each Part value is below kParts: with kParts
  // at 4, row 2 and part 1 give 9.
  const int key = row * kParts + int(part);
  if (auto it = parts_.constFind(key); it != parts_.constEnd()) return QAccessible::accessibleInterface(*it);
  auto* iface = new PartAccessible(this, row, part);
  parts_.insert(key, QAccessible::registerAccessibleInterface(iface));
  return iface;
}

}  // namespace call_activity
