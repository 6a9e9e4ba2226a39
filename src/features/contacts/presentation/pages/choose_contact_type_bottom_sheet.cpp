/*
 * Asks whether the picked contacts are imported as private or shared, runs the import through
 * ChooseContactBloc and reports how it ended. Radio clicks and the Import button only add events;
 * onState() turns each state back into checked radios, toasts, the loader and closing. Success
 * ends in a toast, while a failure or an exact match puts an ImportResultCard over the window.
 * That card is a child of the window, not of the sheet, so it stays after the sheet has closed and
 * removes itself when it is dismissed or its button is pressed.
 */
#include "features/contacts/presentation/pages/choose_contact_type_bottom_sheet.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/import_share_parts.h"
#include "resources/import_share_style.h"

namespace contacts {

namespace S = AppImportShareStyle;
namespace T = AppImportShareText;

// Builds the card and shows it at once, so the caller has nothing more to do. The window must not
// be null, since the card installs an event filter on it. Only eFailure gets the "Error" look with
// the red button; other statuses get "Info" and the orange one.
ImportResultCard::ImportResultCard(EImportContactStatus status, std::vector<entities::Contact> contacts, const QString& text,
                                   std::function<void(std::vector<entities::Contact>)> openFailed, QWidget* window)
    : QWidget(window), contacts_(std::move(contacts)) {
  setObjectName(QStringLiteral("importResultCard"));
  const bool failure = status == EImportContactStatus::eFailure;
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(S::cardShadowBlur);
  shadow->setOffset(0, 2);
  shadow->setColor(ui::color(S::cardShadow));
  setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(S::cardPadding, S::cardPadding, S::cardPadding, S::cardPadding);
  column->setSpacing(S::gap);
  auto* top = new QHBoxLayout;
  top->setSpacing(S::gap);
  auto* alert = new QLabel(this);
  alert->setObjectName(QStringLiteral("alertIcon"));
  alert->setPixmap(ui::icon(QString::fromLatin1(S::alertAsset), S::alertIcon, S::alertIcon,
                            failure ? S::failureInk : S::duplicateInk, devicePixelRatioF()));
  alert->setFixedSize(S::alertIcon, S::alertIcon);
  top->addWidget(alert, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QLabel* title = ui::styledLabel(failure ? QStringLiteral("Error") : QStringLiteral("Info"), T::cardTitle(), this);
  title->setObjectName(QStringLiteral("cardTitle"));
  texts->addWidget(title);
  QLabel* body = ui::styledLabel(text, T::cardText(), this, true);
  body->setObjectName(QStringLiteral("cardText"));
  body->setTextFormat(Qt::PlainText);
  texts->addWidget(body);
  top->addLayout(texts, 1);
  auto* close = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(S::closeIcon, S::closeIcon),
                            QSize(S::closeIcon + 8, S::closeIcon + 8), AppColors::black, this);
  close->setObjectName(QStringLiteral("cardClose"));
  close_ = close;
  // Deletion is deferred because the click comes from a child of the card, which must not be
  // destroyed while its signal is still being delivered.
  connect(close, &QAbstractButton::clicked, this, [this] { deleteLater(); });
  top->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(top);
  auto view = [this, openFailed = std::move(openFailed)] {
    // The contacts are copied out before the card is scheduled for deletion, so the list given to
    // openFailed does not depend on the card. Without a callback the button only dismisses the
    // card.
    std::vector<entities::Contact> list = contacts_;
    deleteLater();
    if (openFailed) openFailed(std::move(list));
  };
  view_ = failure ? AppButton::primaryRed(view, QStringLiteral("View Contacts")) : AppButton::primaryOrange(view);
  view_->setParent(this);
  view_->setObjectName(QStringLiteral("viewContacts"));
  column->addWidget(view_);
  // Watching the window lets the card follow its size and stay above widgets added later, both
  // handled in eventFilter().
  window->installEventFilter(this);
  place();
  show();
  raise();
}

void ImportResultCard::place() {
  QWidget* w = parentWidget();
  if (!w) return;
  const int width = w->width() - 2 * S::cardSide;
  // The width is fixed before adjustSize() so that the height is worked out for that width. With a
  // window 400 wide and a side margin of 16, the card would be 368 wide.
  setFixedWidth(width);
  adjustSize();
  move(S::cardSide, S::cardTop);
}

bool ImportResultCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // ChildAdded arrives while the new child may still be under construction, so raising waits for
  // the event loop. With the card as context object, the call is dropped if the card is gone by
  // then.
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded) QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void ImportResultCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), S::cardRadius, S::cardRadius);
  p.fillPath(path, ui::color(S::cardGround));
}

ChooseContactTypeBottomSheet::ChooseContactTypeBottomSheet(std::vector<contacts_store::StoreContact> contacts,
                                                           ImportSharePorts& ports, QWidget* parent)
    : QWidget(parent), contacts_(std::move(contacts)), ports_(ports),
      bloc_(new ChooseContactBloc(ports.importUseCase ? ports.importUseCase() : nullptr, this)) {
  setObjectName(QStringLiteral("ChooseContactTypeBottomSheet"));
  paintWhite(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:%1;border:none").arg(ui::color(S::divider).name()));
  column->addWidget(divider);
  private_ = new QRadioButton(QStringLiteral("Private"), this);
  shared_ = new QRadioButton(QStringLiteral("Share with organisation"), this);
  private_->setObjectName(QStringLiteral("privateRadio"));
  shared_->setObjectName(QStringLiteral("sharedRadio"));
  for (QRadioButton* r : {private_, shared_}) {
    r->setFont(ui::font(T::radio()));
    r->setMinimumHeight(S::radioRowHeight);
    column->addWidget(r);
  }
  // Asked once, when the sheet is built. Without the callback, sharing counts as not allowed.
  shared_->setEnabled(ports_.sharedContactAllowed && ports_.sharedContactAllowed());
  // The clicked signal fires for user actions and not for setChecked(), so onState() can update
  // the radios without sending events back to the bloc.
  connect(private_, &QRadioButton::clicked, this, [this] { bloc_->add(ChooseContactTypeChanged{EContactImportType::ePrivate}); });
  connect(shared_, &QRadioButton::clicked, this,
          [this] { bloc_->add(ChooseContactTypeChanged{EContactImportType::eShareWithOrg}); });
  column->addStretch(1);
  // The sheet's button panel.
  const TwoButtons buttons = twoButtonPanel(
      QStringLiteral("Import"), QStringLiteral("Import button"),
      [this] {
        // The window is remembered because the outcome arrives later, when the sheet's own
        // window() may no longer be the one that shows the loader.
        window_ = window();
        // Must be set before the event is added: it is how onState() tells an import that ended in
        // eInitial from the plain starting state.
        importing_ = true;
        AppPages::loader(window(), QStringLiteral("Import in progress..."));
        // The type comes from the bloc's state, which the radios merely mirror.
        bloc_->add(ImportSelectedContactsEvent{contacts_, bloc_->state().importType});
      },
      QStringLiteral("Cancel"), QStringLiteral("Cancel button"), [this] { closeSheet(); }, this);
  import_ = buttons.primary;
  cancel_ = buttons.secondary;
  column->addWidget(buttons.panel);
  bloc_->listen(this, [this](const ChooseContactState& s) { onState(s); });
  // Every opening starts at Private.
  bloc_->add(ChooseContactTypeChanged{EContactImportType::ePrivate});
  // Applied once by hand so that the radios match the state from the start. The importing_ flag is
  // still false here, so an eInitial status shows no toast.
  onState(bloc_->state());
}

void ChooseContactTypeBottomSheet::closeSheet() {
  // The result is empty whatever the outcome, so whoever waits on the layer cannot learn from it
  // how the import went. Without a layer this does nothing.
  if (layer_) layer_->finish(std::nullopt);
}

ImportResultCard* ChooseContactTypeBottomSheet::showOverlay(QWidget* window, EImportContactStatus status,
                                                            std::vector<entities::Contact> contacts, const QString& text) {
  overlayEntry_ = new ImportResultCard(status, std::move(contacts), text, ports_.openFailedContacts, window);
  return overlayEntry_;
}

void ChooseContactTypeBottomSheet::onState(const ChooseContactState& s) {
  // Both radios share a parent and are therefore auto-exclusive, and Qt ignores unchecking the
  // checked one. When the state moves from private to shared, this call has no effect and the next
  // one, by checking shared, clears private.
  private_->setChecked(s.importType == EContactImportType::ePrivate);
  shared_->setChecked(s.importType == EContactImportType::eShareWithOrg);
  // A state without a status is treated as eInitial.
  const EImportContactStatus status = s.status.value_or(EImportContactStatus::eInitial);
  QWidget* window = window_ ? window_.data() : this->window();
  switch (status) {
    case EImportContactStatus::eSuccess:
      AppPages::loaderHide(window);
      AppMessage::showToast(s.responseText.value_or(QString()));
      importing_ = false;
      closeSheet();
      break;
    case EImportContactStatus::eFailure:
    case EImportContactStatus::eExactMatch:
      AppPages::loaderHide(window);
      importing_ = false;
      // The card is put up before the sheet closes, because showOverlay() still reads the sheet's
      // ports and stores the card in a member.
      showOverlay(window, status, s.contacts, s.responseText.value_or(QString()));
      closeSheet();
      break;
    case EImportContactStatus::eInitial:
      // A refusal, an error or an answer that reported nothing: the dialog closes and
      // the text is told; the sheet stays for another try.
      if (importing_) {
        // Cleared so that later eInitial states, such as the one after a change of radio, do not
        // repeat the toast.
        importing_ = false;
        AppPages::loaderHide(window);
        AppMessage::showToast(s.responseText.value_or(QString()));
      }
      break;
    // Nothing to do, as the Import button has already put up the loader.
    case EImportContactStatus::eInProgress: break;
  }
}

}  // namespace contacts
