#pragma once
// The duplicate review: the contact as the form would save it against the similar
// contacts the service named. The user saves anyway ("Ignore and Save"), deletes a
// similar contact, merges with one, opens a CRM one in the CRM, or leaves. The screen
// closes with "Success" (saved), "Merged" (merged) or nothing (left, or every similar
// contact deleted).

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/navigation/view_ref.h"
#include "features/contacts/domain/contact_row_rules.h"
#include "features/contacts/presentation/bloc/review_contact_bloc.h"

class AppButton;
class QVBoxLayout;

namespace contacts {

class ReviewContactWidget;

struct ReviewContactPorts {
  std::function<ContactViewer()> viewer;
  std::function<void(const QString& text)> toast;
  std::function<void(core::navigation::ViewRef)> showModal;  // AppShowModalEvent
  std::function<void()> dismissModal;                        // AppDismissModalEvent(false)
  // Opens a record's link; only http(s) links open.
  std::function<void(const QString& url)> openUrl;
  // Opens the merge of the two contacts and completes with its result.
  std::function<QCoro::Task<std::optional<QString>>(entities::Contact newContact, entities::Contact existing)> openMerge;
  // Closes the screen with its result.
  std::function<void(std::optional<QString> result)> close;
};

class ReviewContactScreen : public QWidget {
  Q_OBJECT
 public:
  // Without a use case, the chain over the back end.
  ReviewContactScreen(entities::Contact contact, std::vector<entities::Contact> similar, ReviewContactPorts ports,
                      std::optional<ReviewMergeContactUseCase> useCase = std::nullopt, QWidget* parent = nullptr);

  ReviewContactBloc& bloc() { return *bloc_; }
  std::vector<ReviewContactWidget*> rows() const;
  AppButton* saveButton() const { return save_; }
  AppButton* cancelButton() const { return cancel_; }
  bool isBusy() const;
  // The confirmation of deleting that similar contact (what the row's "Delete contact" does).
  void deleteContact(const entities::Contact& contact);
  void mergeWith(const entities::Contact& existing);
  void openInCrm(const entities::Contact& contact);

 private:
  void render(const ReviewContactState& s);
  void react(const ReviewContactState& s);
  void finish(std::optional<QString> result);
  QCoro::Task<> runMerge(entities::Contact existing);

  ReviewContactPorts ports_;
  ReviewContactBloc* bloc_;
  QVBoxLayout* list_ = nullptr;
  QWidget* spinner_ = nullptr;
  AppButton* save_ = nullptr;
  AppButton* cancel_ = nullptr;
  std::vector<QString> shownIds_;
  bool finished_ = false;
};

}  // namespace contacts
