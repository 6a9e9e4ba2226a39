/*
 * Shows contacts as a searchable list, lets one row be picked and hands that contact, with the
 * callee's number, to the form. Typed text and scrolling go through the shared timer debounce_ to
 * the bloc, and its states come back to render(), which picks one of three stacked pages and
 * rebuilds the rows. The rows follow the order of shown_, so a row number from the list is also an
 * index into that vector. The pick lives in selected_, outside the list widget, and choose()
 * closes the sheet before it opens the form.
 */
#include "features/contacts/presentation/pages/add_to_existing_contact_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/dialog_layer.h"
#include "components/icon.h"
#include "components/scroll_page.h"
#include "components/search_box.h"
#include "components/plain_tool_tip.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "core/coro/lifetime.h"
#include "features/contacts/presentation/bloc/non_crm_contact_bloc.h"
#include "resources/contact_form_style.h"
#include "resources/contacts_style.h"

namespace non_crm_contact {

namespace S = ContactFormStyle;
using Kind = NonCrmContactState::Kind;

namespace {

// A missing part counts as empty text while the space stays, so a contact with only the first name
// "Ann" gives "Ann ".
QString rowName(const entities::Contact& c) {
  return c.firstName.value_or(QString()) + QLatin1Char(' ') + c.lastName.value_or(QString());
}

class SheetRow : public QWidget {
 public:
  SheetRow(const QString& name, bool selected, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("contactRow"));
    setAttribute(Qt::WA_StyledBackground, true);
    setMinimumHeight(S::sheetRowHeight);
    // The mask keeps the low 24 bits and the padding fills up to six hex digits, so 0xFF00A1B2
    // becomes "00a1b2". The #contactRow selector keeps the colour off the label and the check
    // mark.
    if (selected)
      setStyleSheet(QStringLiteral("#contactRow { background: #%1; }").arg(S::sheetSelectedRow & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
    auto* label = ui::styledLabel(QString(), S::sheetRow(), this);
    label->setObjectName(QStringLiteral("name"));
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(0);
    // With no minimum width and an ignored size hint, a long name cannot push the row wider than
    // the list. The text itself is cut at 360 pixels, and the tooltip carries it in full.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 360));
    label->setToolTip(ui::plainToolTip(name));
    row->addWidget(label, 1);
    if (selected) {
      auto* check = new QLabel(this);
      check->setObjectName(QStringLiteral("check"));
      check->setPixmap(ui::icon(QStringLiteral("assets/images/ic_check.svg"), S::sheetCheckIcon, S::sheetCheckIcon,
                                AppColors::purple, devicePixelRatioF()));
      row->addWidget(check);
    }
  }
};

}  // namespace

AddToExistingContactSheet::AddToExistingContactSheet(QString calleePhone, NonCrmContactBloc* bloc,
                                                     AddToExistingSheetPorts ports, QWidget* parent)
    : QWidget(parent), calleePhone_(std::move(calleePhone)), bloc_(bloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("AddToExistingContactSheet"));
  setWindowTitle(QStringLiteral("SELECT CONTACT"));
  // As a child of the sheet the bloc is deleted with it. Children go after the destructor body has
  // run, so the destructor can still call close() on it.
  bloc_->setParent(this);
  fillBackground(this, AppColors::white);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(S::fieldGap);
  searchText_ = new TextController(this);
  SearchBox::Options so;
  so.hint = QStringLiteral("Search by name or number");
  so.controller = searchText_;
  so.onChanged = [this](const QString& t) { searchChanged(t); };
  search_ = new SearchBox(so, this);
  search_->field()->setAccessibleName(QStringLiteral("Input search"));
  col->addWidget(search_);

  // The order in which pages are added is a contract: 0 is the spinner, 1 the list and 2 the empty
  // text. Both area() and render() use these bare indexes.
  area_ = new QStackedWidget(this);
  auto* spinnerPage = new QWidget(area_);
  auto* sp = new QVBoxLayout(spinnerPage);
  sp->addStretch(1);
  sp->addWidget(new LoaderSpinner(spinnerPage), 0, Qt::AlignCenter);
  sp->addStretch(1);
  area_->addWidget(spinnerPage);
  list_ = new QListWidget(area_);
  list_->setObjectName(QStringLiteral("contactList"));
  list_->setFrameShape(QFrame::NoFrame);
  // The widget's own selection is off because the pick is kept in selected_ and drawn by SheetRow.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid #%1; }")
                           .arg(AppContactsStyle::divider & 0xFFFFFF, 6, 16, QLatin1Char('0')));
  area_->addWidget(list_);
  empty_ = ui::styledLabel(QStringLiteral("Sorry, no contacts were found."), S::sheetEmpty(), area_, true);
  empty_->setObjectName(QStringLiteral("emptyText"));
  empty_->setAccessibleName(QStringLiteral("Empty list text"));
  empty_->setAlignment(Qt::AlignCenter);
  area_->addWidget(empty_);
  col->addWidget(area_, 1);

  auto* line = new QWidget(this);
  line->setFixedHeight(1);
  fillBackground(line, S::divider);
  col->addWidget(line);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(S::buttonGap);
  AppButton::PrimaryOptions po;
  po.size = ButtonSize::small;
  po.semanticsLabel = QStringLiteral("Choose button");
  choose_ = AppButton::primary([this] { choose(); }, QStringLiteral("Choose"), po);
  choose_->setObjectName(QStringLiteral("Choose"));
  AppButton::SecondaryOptions so2;
  so2.size = ButtonSize::small;
  so2.semanticsLabel = QStringLiteral("Cancel button");
  cancel_ = AppButton::secondary([this] { closeSheet(); }, QStringLiteral("Cancel"), so2);
  cancel_->setObjectName(QStringLiteral("Cancel"));
  buttons->addStretch(1);
  buttons->addWidget(choose_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  col->addLayout(buttons);

  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { select(list_->row(item)); });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
  // The listener is attached and the current state drawn before loading is requested, so the
  // states that follow find a sheet that is ready to show them.
  bloc_->listen(this, [this](const NonCrmContactState&) { render(); });
  render();
  bloc_->add(NonCRMContactLoading{});
}

AddToExistingContactSheet::~AddToExistingContactSheet() {
  // The timer goes first, so that no delayed search or load-more event is added to a bloc that has
  // been closed.
  debounce_.cancel();
  bloc_->close();
}

AddToExistingContactSheet::Area AddToExistingContactSheet::area() const {
  switch (area_->currentIndex()) {
    case 1:
      return Area::list;
    case 2:
      return Area::empty;
    default:
      return Area::loading;
  }
}

void AddToExistingContactSheet::render() {
  const NonCrmContactState& s = bloc_->state();
  // Set ahead of the early returns so that the button is right on the spinner and empty pages too.
  // A pick outlives a new search, even one whose results do not contain it.
  choose_->setEnabled(selected_.has_value());
  if (!s.is(Kind::NonCRMContactLoadedState)) {
    area_->setCurrentIndex(0);
    return;
  }
  if (s.contacts.empty()) {
    area_->setCurrentIndex(2);
    return;
  }
  // The list is emptied and refilled below, which would lose the user's place, so the scroll
  // position is noted here and put back at the end.
  const int keep = list_->verticalScrollBar()->value();
  shown_ = s.contacts;
  list_->clear();
  for (const entities::Contact& c : shown_) {
    // Matching by id rather than by position keeps the mark on the same contact when new results
    // move it to another row.
    const bool isSelected = selected_ && selected_->id == c.id;
    // Passing the list to the constructor appends the item, which keeps item n in step with
    // shown_[n].
    auto* item = new QListWidgetItem(list_);
    auto* row = new SheetRow(rowName(c), isSelected, list_);
    item->setSizeHint(QSize(0, S::sheetRowHeight));
    list_->setItemWidget(item, row);
  }
  area_->setCurrentIndex(1);
  list_->verticalScrollBar()->setValue(keep);
}

void AddToExistingContactSheet::select(int row) {
  // Covers calls from outside as well as clicks: with three contacts shown, only rows 0 to 2 are
  // accepted and others leave the pick as it was.
  if (row < 0 || row >= int(shown_.size())) return;
  selected_ = shown_[size_t(row)];
  render();
}

void AddToExistingContactSheet::searchChanged(const QString& text) {
  // The text is captured now, so the event carries what the box held at this call and not what it
  // holds when the timer fires.
  const QString trimmed = text.trimmed();
  debounce_ = core::time::singleShot(kDebounce, this, [this, trimmed] { bloc_->add(NonCRMContactSearchEvent{trimmed}); });
}

void AddToExistingContactSheet::scrolled() {
  QScrollBar* bar = list_->verticalScrollBar();
  // A maximum of 0 means that all rows fit and there is nothing to scroll. Otherwise loadMoreAt is
  // a fraction of the range: were it 0.8, a maximum of 1000 would trigger from 800 on.
  if (bar->maximum() <= 0 || bar->value() < bar->maximum() * AppContactsStyle::loadMoreAt) return;
  const QString trimmed = searchText_->text().trimmed();
  debounce_ = core::time::singleShot(kDebounce, this, [this, trimmed] { bloc_->add(NonCRMContactLoadMore{trimmed}); });
}

void AddToExistingContactSheet::closeSheet() {
  debounce_.cancel();
  // Climbs to the nearest enclosing dialog layer and ends it without a result. If the sheet stands
  // outside such a layer, it closes as a plain widget.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* layer = qobject_cast<DialogLayer*>(w)) {
      layer->finish(std::nullopt);
      return;
    }
  close();
}

void AddToExistingContactSheet::choose() {
  if (!selected_) return;
  // Closing the sheet can lead to its destruction, so what the rest of the method needs is copied
  // to locals first. Read no member after closeSheet().
  const entities::Contact contact = *selected_;
  const QString number = calleePhone_;
  const AddToExistingSheetPorts ports = ports_;
  closeSheet();
  if (!ports.openForm) return;
  // The lambda takes its data as parameters and captures nothing. Parameters are copied into the
  // coroutine frame, whereas captures would die with the lambda object when choose() returns,
  // while the form is still open.
  auto run = [](AddToExistingSheetPorts p, entities::Contact c, QString n) -> QCoro::Task<> {
    const std::optional<QString> result = co_await p.openForm(std::move(c), std::move(n));
    // An empty result means the form was left, so nothing is told. Any other result brings the
    // same fixed text, whatever it says.
    if (result && p.toast) p.toast(QStringLiteral("Contact created successfully"), QStringLiteral("Ok"));
  };
  core::spawn(run(ports, contact, number), "add to existing contact");
}

}  // namespace non_crm_contact
