/*
 * Lets the user build one contact out of two by picking a side for each field. Taps become bloc
 * events. The states that come back go first to render, which rebuilds the scroll body from
 * scratch, and then to react, which shows toasts and closes the screen on success. The frame with
 * its scroll area and Merge button must exist before the first render, because render works
 * through scroll_ and merge_. Cancelling and a finished merge both end in finish, which passes on
 * one result.
 */
#include "features/contacts/presentation/pages/merge_contact_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/blur_layer.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/merge_contact_widget.h"
#include "features/contacts/presentation/widgets/review_merge_frame.h"
#include "resources/review_merge_style.h"

namespace contacts {

namespace S = AppReviewMergeStyle;
namespace T = AppReviewMergeText;
using merge_contact_state::EContactStatus;

namespace {
// The ground colour sits in the palette's Window role, which a label paints just when
// autoFillBackground is on; without that flag the chip would have no ground.
QLabel* groundLabel(const QString& text, Argb ground, QWidget* parent) {
  auto* l = ui::styledLabel(text, T::columnLabel(), parent);
  l->setAlignment(Qt::AlignCenter);
  l->setFixedHeight(S::chipHeight);
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, ui::color(ground));
  l->setPalette(pal);
  return l;
}

// The event that sets one field's choice.
template <int... I>
void sendField(MergeContactBloc& bloc, MergeField f, bool value, std::integer_sequence<int, I...>) {
  ((int(f) == I ? bloc.add(MergeFieldChangedEvent<MergeField(I)>{value}) : void()), ...);
}

// A nearly transparent white veil with a spinner, over the blurred merge area.
class MergeVeil : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::color(S::veil));
  }
};
}  // namespace

// Both contacts move into the bloc here, so later code reads them from the bloc's state and not
// from the parameters.
MergeContactScreen::MergeContactScreen(entities::Contact newContact, entities::Contact existingContact,
                                       MergeContactPorts ports, std::optional<ReviewMergeContactUseCase> useCase,
                                       QWidget* parent)
    : QWidget(parent),
      ports_(std::move(ports)),
      bloc_(new MergeContactBloc(useCase ? std::move(*useCase) : ReviewMergeContactUseCase::overBackEnd(),
                                 std::move(newContact), std::move(existingContact), this)) {
  setObjectName(QStringLiteral("mergeContactScreen"));
  merge_ = AppButton::primary([this] { submit(); }, QStringLiteral("Merge and Delete"),
                              AppButton::PrimaryOptions{.disabledBackColor = S::mergeDisabledGround,
                                                        .size = ButtonSize::small});
  merge_->setObjectName(QStringLiteral("mergeAndDelete"));
  auto* cancel = AppButton::secondary([this] { finish(std::nullopt); }, QStringLiteral("Cancel"),
                                      AppButton::SecondaryOptions{.size = ButtonSize::small});
  cancel->setObjectName(QStringLiteral("mergeCancel"));
  scroll_ = buildReviewMergeFrame(this, QStringLiteral("Merge Contact"), [this] { finish(std::nullopt); }, merge_, cancel);

  // The view is brought up to date first, since react may run the close port and end the screen.
  bloc_->listen(this, [this](const MergeContactState& s) {
    render(s);
    react(s);
  });
  // The listener is already in place when this first event goes out. The direct render afterwards
  // skips react, so drawing the starting state can neither toast nor close.
  bloc_->add(InitMergeContactEvent{});
  render(bloc_->state());
}

// Looks the rows up in the current body instead of keeping a list, because a render replaces them.
// The pointers must not be kept across a render.
std::vector<MergeContactWidget*> MergeContactScreen::fieldRows() const {
  std::vector<MergeContactWidget*> out;
  if (!scroll_->widget()) return out;
  for (auto* w : scroll_->widget()->findChildren<MergeContactWidget*>(QString(), Qt::FindDirectChildrenOnly))
    out.push_back(w);
  return out;
}

// Replaces the whole body, so the chips handed out by principalChips and sharingChips change with
// it. The Merge button and the blur lie outside the body and are only adjusted at the end.
void MergeContactScreen::render(const MergeContactState& s) {
  const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("mergeArea"));
  body->setAutoFillBackground(true);
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(0, S::sectionGap, 0, S::sectionGap);
  column_->setSpacing(S::rowSpacing);

  auto padded = [&](QWidget* w) {
    auto* box = new QHBoxLayout;
    box->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
    box->addWidget(w);
    column_->addLayout(box);
  };
  padded(ui::styledLabel(QStringLiteral("Choose details from each contact to merge."), T::intro(), body, true));
  // The new contact's id picks the mode: with an id it is an existing record being edited, and a
  // principal has to be chosen; with an empty id the principal chips are left out.
  const bool edited = !s.newContact.id.isEmpty();
  columnLabel_ = edited ? QStringLiteral("Edited Contact") : QStringLiteral("New Contact");
  {
    auto* labels = new QHBoxLayout;
    labels->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
    labels->setSpacing(S::chipGap);
    labels->addWidget(groundLabel(columnLabel_, S::newGround, body), 1);
    labels->addWidget(groundLabel(QStringLiteral("Existing Contact"), S::existingGround, body), 1);
    column_->addLayout(labels);
  }
  column_->addWidget(reviewMergeDivider(body));

  auto chipPair = [&](MergeChip* a, MergeChip* b) {
    auto* pair = new QHBoxLayout;
    pair->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
    pair->setSpacing(S::chipGap);
    pair->addWidget(a, 1);
    pair->addWidget(b, 1);
    column_->addLayout(pair);
  };
  // Cleared first, because the old chips go away with the old body and a new contact gets none in
  // their place.
  principal_ = {nullptr, nullptr};
  if (edited) {
    padded(ui::styledLabel(QStringLiteral("Choose principal contact to merge against*"), T::heading(), body));
    // True marks the edited contact as principal, false the existing one; the two click handlers
    // below send the same values.
    auto* l = new MergeChip(QStringLiteral("Edited Contact"), S::newGround, s.isPrincipalContact == true, body);
    auto* r = new MergeChip(QStringLiteral("Existing Contact"), S::existingGround, s.isPrincipalContact == false, body);
    l->setObjectName(QStringLiteral("principalEdited"));
    r->setObjectName(QStringLiteral("principalExisting"));
    // The sharing follows the chosen principal, so two events go out in this order. If the edited
    // contact's type is "Private", the tap sends principal true and then sharing true; with
    // another type the second value is false. The type is read at the time of the tap, not when
    // the chip was built.
    connect(l, &QAbstractButton::clicked, this, [this] {
      bloc_->add(PrincipalContactChangedEvent{true});
      bloc_->add(ShareContactChangedEvent{bloc_->state().newContact.type == QStringLiteral("Private")});
    });
    // The mirror case: false names the existing contact, and that contact's type decides the
    // sharing.
    connect(r, &QAbstractButton::clicked, this, [this] {
      bloc_->add(PrincipalContactChangedEvent{false});
      bloc_->add(ShareContactChangedEvent{bloc_->state().existingContact.type == QStringLiteral("Private")});
    });
    principal_ = {l, r};
    chipPair(l, r);
  }
  // Despite its name, isContactShare is true for a private contact: it lights the "Private" chip,
  // and its negation lights the organisation chip.
  padded(ui::styledLabel(QStringLiteral("Sharing*"), T::heading(), body));
  // Shown, not chosen here: the sharing follows the contact that keeps its id.
  sharing_ = {new MergeChip(QStringLiteral("Private"), S::shareChipGround, s.isContactShare, body, false),
              new MergeChip(QStringLiteral("Share with organisation"), S::shareChipGround, !s.isContactShare, body, false)};
  sharing_.first->setObjectName(QStringLiteral("sharePrivate"));
  sharing_.second->setObjectName(QStringLiteral("shareOrganisation"));
  chipPair(sharing_.first, sharing_.second);
  column_->addWidget(reviewMergeDivider(body));

  for (const MergeFieldRow& r : mergeFieldRows(s)) {
    const MergeField f = r.field;
    // The field is a run-time value, but the event type carries it as a template argument.
    // sendField therefore compares f with each index below kMergeFieldCount and sends the event
    // whose index matches: a field numbered 2 sends MergeFieldChangedEvent<MergeField(2)> and
    // nothing else. A field numbered at or above the count would send nothing.
    auto* row = new MergeContactWidget(r.label, r.newValue, r.existingValue, r.flag, [this, f](bool value) {
      sendField(*bloc_, f, value, std::make_integer_sequence<int, kMergeFieldCount>{});
    }, body);
    column_->addWidget(row);
  }
  // Takes up the spare height, so that a short list of rows stays at the top.
  column_->addStretch(1);
  // The previous body may hold the chip whose tap is being handled: it goes later.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(body);
  // Setting a new widget puts the scroll area back at the top, so without this a tap on a field
  // far down would lose the user's place. The bar clamps the value: 240 comes back as 240, or as
  // the new maximum if the body got shorter.
  if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrolled);

  merge_->setEnabled(mergeEnabled(s));
  const bool busy = s.status == EContactStatus::eInProgress;
  // blur_ also serves as the mark that the overlay is up, so several busy states in a row share
  // one layer.
  if (busy && !blur_) {
    auto* layer = new BlurLayer(scroll_, S::blurSigma);
    layer->setObjectName(QStringLiteral("mergeBlur"));
    auto* veil = new MergeVeil(layer);
    veil->setGeometry(layer->rect());
    veil->show();
    // A spinner found in the layer is older than the veil, and the veil would cover it if it were
    // not raised again.
    if (auto* spinner = layer->findChild<LoaderSpinner*>()) spinner->raise();
    layer->show();
    layer->raise();
    blur_ = layer;
  } else if (!busy && blur_) {
    // The layer lives on until the event loop deletes it. Clearing the pointer now makes isBlurred
    // false at once and lets the next busy state build a new layer.
    blur_->deleteLater();
    blur_ = nullptr;
  }
}

// A match or a failure leaves the screen open, so the user can change the choices and submit
// again; success ends it.
void MergeContactScreen::react(const MergeContactState& s) {
  switch (s.status) {
    case EContactStatus::eExactMatch:
    case EContactStatus::ePartialMatch:
    case EContactStatus::eFailure:
      if (ports_.toast) ports_.toast(s.responseText.value_or(QString()));
      break;
    case EContactStatus::eSuccess:
      // A merge whose other contact stayed says so; it is merged all the same.
      if (ports_.toast && !s.responseText.value_or(QString()).isEmpty()) ports_.toast(*s.responseText);
      finish(QStringLiteral("Merged"));
      break;
    default: break;
  }
}

// Checks the state as it is at the press. A refusal is shown as a toast and no event is sent.
// Without an isAdmin port the user counts as not an admin.
void MergeContactScreen::submit() {
  const bool admin = ports_.isAdmin && ports_.isAdmin();
  if (const auto refusal = mergeRefusal(bloc_->state(), admin)) {
    if (ports_.toast) ports_.toast(*refusal);
    return;
  }
  bloc_->add(MergeSubmitContactEvent{});
}

// The flag is set before the port runs, so a second Cancel, a success that arrives after it, or a
// port that calls back in does not close twice.
void MergeContactScreen::finish(std::optional<QString> result) {
  if (finished_) return;
  finished_ = true;
  if (ports_.close) ports_.close(std::move(result));
}

}  // namespace contacts
