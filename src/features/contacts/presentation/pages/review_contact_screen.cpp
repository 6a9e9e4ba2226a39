/*
 * Works through the contacts that resemble the one being saved. Row actions lead to mergeWith,
 * deleteContact and openInCrm; saving and deleting run through the bloc, while a merge waits for
 * the result of another screen through a port. Bloc states come back through render, which keeps
 * the list in step, and react, which decides whether the review is over. The delete dialog and the
 * merge can outlast this screen, so they hold copies and a QPointer instead of relying on it.
 */
#include "features/contacts/presentation/pages/review_contact_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "core/coro/lifetime.h"
#include "features/contacts/presentation/widgets/review_contact_widget.h"
#include "features/contacts/presentation/widgets/review_merge_frame.h"
#include "resources/review_merge_style.h"

namespace contacts {

namespace S = AppReviewMergeStyle;
using review_contact_state::EContactStatus;

ReviewContactScreen::ReviewContactScreen(entities::Contact contact, std::vector<entities::Contact> similar,
                                         ReviewContactPorts ports, std::optional<ReviewMergeContactUseCase> useCase,
                                         QWidget* parent)
    : QWidget(parent),
      ports_(std::move(ports)),
      bloc_(new ReviewContactBloc(useCase ? std::move(*useCase) : ReviewMergeContactUseCase::overBackEnd(),
                                  std::move(contact), std::move(similar), this)) {
  setObjectName(QStringLiteral("reviewContactScreen"));
  save_ = AppButton::primary([this] { bloc_->add(IgnoreSubmitContactEvent{}); }, QStringLiteral("Ignore and Save"),
                             AppButton::PrimaryOptions{.size = ButtonSize::small});
  save_->setObjectName(QStringLiteral("ignoreAndSave"));
  cancel_ = AppButton::secondary([this] { finish(std::nullopt); }, QStringLiteral("Cancel"),
                                 AppButton::SecondaryOptions{.size = ButtonSize::small});
  cancel_->setObjectName(QStringLiteral("reviewCancel"));
  QScrollArea* scroll = buildReviewMergeFrame(this, QStringLiteral("Review similar contacts"),
                                              [this] { finish(std::nullopt); }, save_, cancel_);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("reviewList"));
  list_ = new QVBoxLayout(body);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  // This stretch stays for the life of the screen: render clears the layout down to it and inserts
  // the rows ahead of it.
  list_->addStretch(1);
  scroll->setWidget(body);

  // A child of the scroll area and not of the list body, so it neither scrolls with the rows nor
  // is cleared with them. No layout places it; render does.
  spinner_ = new LoaderSpinner(scroll);
  spinner_->setObjectName(QStringLiteral("reviewProgress"));
  spinner_->hide();

  // Has to be registered before the init event goes out, as the constructor itself draws no rows.
  bloc_->listen(this, [this](const ReviewContactState& s) {
    render(s);
    react(s);
  });
  bloc_->add(InitReviewSimilarContactEvent{});
}

// isVisibleTo tells whether the spinner would show once this screen is shown, so the answer holds
// even while the screen itself is hidden.
bool ReviewContactScreen::isBusy() const { return spinner_->isVisibleTo(this); }

// The layout also holds dividers and the stretch. The cast drops both: a divider is of another
// type, and the stretch has no widget, which casts to null.
std::vector<ReviewContactWidget*> ReviewContactScreen::rows() const {
  std::vector<ReviewContactWidget*> out;
  for (int i = 0; i < list_->count(); ++i)
    if (auto* w = qobject_cast<ReviewContactWidget*>(list_->itemAt(i)->widget())) out.push_back(w);
  return out;
}

void ReviewContactScreen::render(const ReviewContactState& s) {
  std::vector<QString> ids;
  for (const auto& c : s.contactsList) ids.push_back(c.id);
  // The rows are rebuilt only when the ids or their order change, so a mere change of status
  // leaves the widgets alone.
  if (ids != shownIds_) {
    shownIds_ = ids;
    // Two contacts make five items: two rows, two dividers and the stretch, so four are taken.
    // takeAt hands the item over, hence the delete; the widget goes later because it may be the
    // row whose action is still running.
    while (list_->count() > 1) {
      QLayoutItem* item = list_->takeAt(0);
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    const ContactViewer viewer = ports_.viewer ? ports_.viewer() : ContactViewer{};
    int at = 0;
    for (const auto& c : s.contactsList) {
      ReviewContactWidget::Actions a;
      // The actions hold their own copy of the contact, since the row outlives the state reference
      // passed to this call.
      a.onMerge = [this, c] { mergeWith(c); };
      a.onDelete = [this, c] { deleteContact(c); };
      a.onCrm = [this, c] { openInCrm(c); };
      // The first contact takes places 0 and 1 with its divider, the second 2 and 3, which pushes
      // the stretch along behind them.
      list_->insertWidget(at++, new ReviewContactWidget(c, viewer, std::move(a), list_->parentWidget()));
      list_->insertWidget(at++, reviewMergeDivider(list_->parentWidget()));
    }
  }
  const bool busy = s.status == EContactStatus::eInProgress;
  // Centred anew for a busy state, as the area may have been resized since: in an area of 400 by
  // 300, a spinner of 40 by 40 goes to 180, 130.
  if (busy) {
    QWidget* over = spinner_->parentWidget();
    const QSize sz = spinner_->sizeHint();
    spinner_->setGeometry((over->width() - sz.width()) / 2, (over->height() - sz.height()) / 2, sz.width(), sz.height());
    spinner_->raise();
  }
  spinner_->setVisible(busy);
}

// A save closes the review. A delete closes it, without a result, once no similar contact is left;
// until then the user goes on with the rest.
void ReviewContactScreen::react(const ReviewContactState& s) {
  if (s.status == EContactStatus::eFailure) {
    if (ports_.toast) ports_.toast(s.responseText.value_or(QString()));
  } else if (s.status == EContactStatus::eSuccess) {
    if (s.outcome == ReviewOutcome::saved) {
      finish(QStringLiteral("Success"));
    } else if (s.outcome == ReviewOutcome::deleted && s.contactsList.empty()) {
      finish(std::nullopt);
    }
  }
}

// The first result wins. The flag is set before the port runs, so a call that comes back in from
// it does nothing.
void ReviewContactScreen::finish(std::optional<QString> result) {
  if (finished_) return;
  finished_ = true;
  if (ports_.close) ports_.close(std::move(result));
}

// Sends the delete event only from the dialog's button, so without a modal port nothing is
// deleted.
void ReviewContactScreen::deleteContact(const entities::Contact& contact) {
  if (!ports_.showModal) return;
  QPointer<ReviewContactScreen> self(this);
  auto dismiss = ports_.dismissModal;
  const QString id = contact.id;
  ports_.showModal(ui::viewOf([self, dismiss, id](QWidget* parent) -> QWidget* {
    auto close = [dismiss] {
      if (dismiss) dismiss();
    };
    auto* del = AppButton::primaryRed(
        [self, close, id] {
          // Closes the dialog even if the screen has gone meanwhile; the event needs the screen's
          // bloc and is dropped in that case.
          close();
          if (self) self->bloc_->add(DeleteReviewSimilarContactEvent{id});
        },
        QStringLiteral("Delete"));
    del->setObjectName(QStringLiteral("modalDelete"));
    del->setAccessibleName(QStringLiteral("Modal delete button"));
    auto* cancel = AppButton::secondaryDark(close, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("modalCancel"));
    cancel->setAccessibleName(QStringLiteral("Modal cancel button"));
    AppAlertDialog::Options o;
    o.message = QStringLiteral("Are you sure you want to delete this contact?");
    o.actions = {del, cancel};
    o.onClose = close;
    auto* d = new AppAlertDialog(std::move(o), parent);
    d->setObjectName(QStringLiteral("deleteSimilarContactDialog"));
    return d;
  }));
}

// Starts the merge and returns without waiting for its result.
void ReviewContactScreen::mergeWith(const entities::Contact& existing) { core::spawn(runMerge(existing)); }

// The contact comes by value because a reference could dangle once the coroutine is suspended. The
// port is copied for the same reason: its function object then lives in the coroutine's frame,
// even if the screen is deleted during the wait.
QCoro::Task<> ReviewContactScreen::runMerge(entities::Contact existing) {
  if (!ports_.openMerge) co_return;
  QPointer<ReviewContactScreen> self(this);
  auto open = ports_.openMerge;
  entities::Contact candidate = bloc_->state().contact;
  const std::optional<QString> result = co_await open(std::move(candidate), std::move(existing));
  // No result means the user left the merge, and the review stays open. A result of whatever text
  // closes it as "Merged".
  if (self && result) self->finish(QStringLiteral("Merged"));
}

// A contact that yields no link leaves the press without effect.
void ReviewContactScreen::openInCrm(const entities::Contact& contact) {
  const auto link = crmEditLink(contact);
  if (link && ports_.openUrl) ports_.openUrl(*link);
}

}  // namespace contacts
