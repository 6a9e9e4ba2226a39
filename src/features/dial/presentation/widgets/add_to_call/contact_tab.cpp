/*
 * Shows a shared contact list as painted rows and turns a click on a row into an added participant
 * or a transfer dialog. The source's signals store the latest list or error in the tab, and
 * render() then picks one of four stacked pages from that state. A list to be shown is copied into
 * ContactListModel, whose roles the delegate reads while painting. A click comes back through
 * pick(), which looks the contact up in the same model and calls the ports. The mode given at
 * construction decides both the icon drawn and the action taken.
 */
#include "features/dial/presentation/widgets/add_to_call/contact_tab.h"

#include "features/contacts/domain/contact_row_rules.h"

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "features/dial/presentation/widgets/add_to_call/transfer_call_modal_dialog.h"
#include "loggers/log_output.h"
#include "resources/add_to_call_style.h"
#include "utils/phone_number_formatter.h"
#include "widgets/labels.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtMath>

namespace dial {

namespace S = AddToCallStyle;
using entities::Contact;

QString contactInitials(const Contact& c) { return contacts::contactRowInitials(c); }

QString contactName(const Contact& c) { return contacts::contactRowName(c); }

ContactListModel::ContactListModel(CallNavEnum mode, QObject* parent) : QAbstractListModel(parent), mode_(mode) {}

// Replaces the rows as a whole, so views drop their indexes and scroll state instead of getting
// row changes. Pointers obtained from contact() must not be kept across this call.
void ContactListModel::reset(const contacts::SharedContactList& list) {
  beginResetModel();
  rows_ = list;
  endResetModel();
}

// The list is flat: Qt asks for the children of a row with a valid parent, and the answer must be
// 0.
int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// Gives null for a row out of range, including the -1 of an invalid index, so data() and pick()
// need no range check of their own.
const Contact* ContactListModel::contact(int row) const {
  return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  const Contact* c = contact(index.row());
  if (!c) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return contactName(*c);
    case NumberRole:
      // Only the first number is shown; a contact without numbers gets an empty second line.
      return c->phoneNumbers.isEmpty() ? QString() : utils::PhoneNumberFormatter::formatPhoneNumber(c->phoneNumbers.front());
    case InitialsRole:
      return contactInitials(*c);
    case Qt::AccessibleTextRole:
      return QStringLiteral("Contact list item ") + c->id;
    case Qt::ToolTipRole:
      return mode_ == CallNavEnum::ADD_TO_CALL ? QStringLiteral("Add To call button") : QStringLiteral("Transfer button");
    default:
      return {};
  }
}

QSize ContactItemAddOrTransfer::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Rounds up so that a fractional height never cuts the row short: 55.2 would give 56.
  return QSize(option.rect.width(), qCeil(S::contactRowHeight));
}

void ContactItemAddOrTransfer::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view paints its rows with one shared painter, so font, pen and brush must be put back by
  // the restore() at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, ui::color(S::rowHover));
  const int side = S::sideMargin;
  const QRect avatar(r.left() + side, r.top() + (r.height() - S::avatar) / 2, S::avatar, S::avatar);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(S::avatarGround));
  p->drawEllipse(avatar);
  p->setFont(ui::font(AddToCallText::initials()));
  p->setPen(ui::color(S::avatarInk));
  p->drawText(avatar, Qt::AlignCenter, index.data(ContactListModel::InitialsRole).toString());

  const int textLeft = avatar.right() + S::rowGap;
  // Keeps the icon's column and a gap free on the right; both texts are elided to this edge and
  // cannot run under the icon.
  const int textRight = r.right() - side - S::actionIcon - S::rowGap;
  const QFont nameFont = ui::font(AddToCallText::name());
  const QFont subFont = ui::font(AddToCallText::subtitle());
  const QFontMetrics nm(nameFont), sm(subFont);
  // Centres both lines and the 2 pixels between them as one block. With a row of 64 and line
  // heights of 18 and 14, the name starts at 15 and the number at 35, ending at 49 with 15 left
  // below.
  int y = r.top() + (r.height() - nm.height() - sm.height() - 2) / 2;
  p->setFont(nameFont);
  p->setPen(ui::color(AppColors::black));
  p->drawText(QRect(textLeft, y, textRight - textLeft, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              nm.elidedText(index.data(ContactListModel::NameRole).toString(), Qt::ElideRight, textRight - textLeft));
  y += nm.height() + 2;
  p->setFont(subFont);
  p->setPen(ui::color(S::subtitleInk));
  p->drawText(QRect(textLeft, y, textRight - textLeft, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              sm.elidedText(index.data(ContactListModel::NumberRole).toString(), Qt::ElideRight, textRight - textLeft));
  const auto* model = qobject_cast<const ContactListModel*>(index.model());
  // With a model of another type the cast gives null, and the add icon is drawn.
  const bool add = !model || model->mode() == CallNavEnum::ADD_TO_CALL;
  const QPixmap icon = ui::icon(QString::fromLatin1(add ? S::addAsset : S::transferAsset), S::actionIcon, S::actionIcon,
                                AppColors::black, p->device()->devicePixelRatioF());
  p->drawPixmap(
      QRect(r.right() - side - S::actionIcon, r.top() + (r.height() - S::actionIcon) / 2, S::actionIcon, S::actionIcon),
      icon);
  p->setPen(ui::color(S::divider));
  p->drawLine(textLeft, r.bottom(), r.right() - side, r.bottom());
  p->restore();
}

ContactsAddOrTransferTab::ContactsAddOrTransferTab(CallNavEnum mode, CallPtr call, AddOrTransferPorts* ports,
                                                   QWidget* parent)
    : QWidget(parent), mode_(mode), call_(std::move(call)), ports_(ports) {
  setObjectName(QStringLiteral("ContactsAddOrTransferTab"));
  // Without a source no list or error can arrive, so last_ stays unset and the tab remains on the
  // spinner.
  source_ = ports_ && ports_->contacts ? ports_->contacts() : nullptr;
  stack_ = new QStackedLayout(this);

  spinnerPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(spinnerPage_);
    l->addStretch(1);
    l->addWidget(new LoaderSpinner(spinnerPage_), 0, Qt::AlignHCenter);
    l->addStretch(1);
  }
  stack_->addWidget(spinnerPage_);

  errorPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(errorPage_);
    l->addStretch(1);
    error_ = ui::styledLabel(QString(), AddToCallText::error(), errorPage_, true);
    // An error text may hold characters that look like markup; plain text keeps QLabel from
    // interpreting them.
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignHCenter);
    l->addWidget(error_);
    l->addStretch(1);
  }
  stack_->addWidget(errorPage_);

  emptyPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(emptyPage_);
    l->setContentsMargins(0, 0, 0, S::sideMargin);
    QWidget* view = noContactAvailable(QStringLiteral("Sorry, no contacts were found."));
    view->setParent(emptyPage_);
    l->addWidget(view, 1);
    reset_ = AppButton::secondary(
        [this] {
          // Checked at click time, because the QPointer turns null once the source is destroyed.
          if (source_) source_->load();
        },
        QStringLiteral("Reset filters"), AppButton::SecondaryOptions{.size = ButtonSize::small});
    reset_->setParent(emptyPage_);
    l->addWidget(reset_, 0, Qt::AlignHCenter);
  }
  stack_->addWidget(emptyPage_);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("contactList"));
  list_->setFrameShape(QFrame::NoFrame);
  // Holds because sizeHint() gives every row the same height; rows of differing heights would need
  // this off.
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  // Rows act as buttons: nothing stays selected, but clicked is still emitted.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  model_ = new ContactListModel(mode_, this);
  list_->setModel(model_);
  // A view does not take ownership of its delegate, so the list is made its parent to free it.
  list_->setItemDelegate(new ContactItemAddOrTransfer(list_));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { pick(i.row()); });
  stack_->addWidget(list_);

  if (source_) {
    connect(source_, &ContactListSource::contacts, this, [this](const contacts::SharedContactList& list) {
      last_ = list;
      // A new list ends an earlier error; otherwise render() would go on showing the error page.
      error_text_.reset();
      render();
    });
    connect(source_, &ContactListSource::failed, this, [this](const QString& e) {
      // The last list is kept, but the error hides it until the next list arrives.
      error_text_ = e;
      render();
    });
    // Loading and filter flags can change without a new list, and render() reads them afresh from
    // the source.
    connect(source_, &ContactListSource::flagsChanged, this, [this] { render(); });
  }
  render();
}

// Chooses the page by precedence: error, then spinner, then empty, then list. An error therefore
// stays visible during a reload, and a reload hides the old list behind the spinner.
void ContactsAddOrTransferTab::render() {
  const bool loading = source_ && source_->isLoading();
  if (error_text_) {
    shown_ = Shown::Error;
    error_->setText(QStringLiteral("Error: ") + *error_text_);
    stack_->setCurrentWidget(errorPage_);
  } else if (!last_ || loading) {
    shown_ = Shown::Spinner;
    stack_->setCurrentWidget(spinnerPage_);
  } else if (last_->empty()) {
    shown_ = Shown::Empty;
    // Offered only while filters are active; an empty list without filters shows the message
    // alone.
    reset_->setVisible(source_ && source_->hasActiveFilters());
    stack_->setCurrentWidget(emptyPage_);
  } else {
    shown_ = Shown::List;
    // The model is filled only on this path, so it keeps its former rows while another page is
    // shown.
    model_->reset(*last_);
    stack_->setCurrentWidget(list_);
  }
}

// Ignores a row that is gone, a contact without a number and missing ports. Otherwise it builds
// the participant and, depending on the mode, adds it and goes to the keypad or opens the transfer
// dialog.
void ContactsAddOrTransferTab::pick(int row) {
  const Contact* c = model_->contact(row);
  if (!c || c->phoneNumbers.isEmpty() || !ports_) return;
  // Copied because the pointer leads into the model's rows, which a reset can replace.
  const Contact contact = *c;
  try {
    const Json participant = models::Participant::makeCallParticipant(contact);
    if (mode_ == CallNavEnum::ADD_TO_CALL) {
      if (ports_->add2Call) ports_->add2Call(participant);
      if (ports_->navigateToKeypad) ports_->navigateToKeypad();
      return;
    }
    // The transfer works on the newest entry of the call list; with no call left there
    // is nothing to transfer, and the sheet closes.
    CallPtr last = ports_->lastCall ? ports_->lastCall() : nullptr;
    if (!last) {
      loggers::printLine(QStringLiteral("Transfer: no call left to transfer"));
      if (ports_->dismissPanel) ports_->dismissPanel();
      return;
    }
    // The three false flags are searched, reported and fromKeypad: a transfer chosen from here
    // sends no tracking event.
    if (ports_->showModal) ports_->showModal(transferCallDialog({last, participant, false, false, false}, ports_));
  } catch (const std::exception& e) {
    // Catches failures from building the participant as well as from the ports, so they do not
    // escape into Qt's signal delivery.
    loggers::printLine(QStringLiteral("Error making call: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace dial
