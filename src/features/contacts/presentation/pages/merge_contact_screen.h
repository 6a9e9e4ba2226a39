#pragma once
// The contact merge: a choice per field between the new (or edited) contact and the
// existing one, the principal contact when both exist, then "Merge and Delete": the
// merged contact written, the other deleted, the screen closing with "Merged".

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/contacts/presentation/bloc/merge_contact_bloc.h"

class AppButton;
class QScrollArea;
class QVBoxLayout;

namespace contacts {

class MergeChip;
class MergeContactWidget;

struct MergeContactPorts {
  std::function<bool()> isAdmin;  // UserBloc.isAdmin
  std::function<void(const QString& text)> toast;
  std::function<void(std::optional<QString> result)> close;
};

class MergeContactScreen : public QWidget {
  Q_OBJECT
 public:
  // Without a use case, the chain over the back end.
  MergeContactScreen(entities::Contact newContact, entities::Contact existingContact, MergeContactPorts ports,
                     std::optional<ReviewMergeContactUseCase> useCase = std::nullopt, QWidget* parent = nullptr);

  MergeContactBloc& bloc() { return *bloc_; }
  std::vector<MergeContactWidget*> fieldRows() const;
  // The principal chips (none for a new contact) and the sharing chips.
  std::pair<MergeChip*, MergeChip*> principalChips() const { return principal_; }
  std::pair<MergeChip*, MergeChip*> sharingChips() const { return sharing_; }
  QString columnLabel() const { return columnLabel_; }
  AppButton* mergeButton() const { return merge_; }
  bool isBlurred() const { return blur_ != nullptr; }
  // What "Merge and Delete" does.
  void submit();

 private:
  void render(const MergeContactState& s);
  void react(const MergeContactState& s);
  void finish(std::optional<QString> result);

  MergeContactPorts ports_;
  MergeContactBloc* bloc_;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  AppButton* merge_ = nullptr;
  QPointer<QWidget> blur_;
  std::pair<MergeChip*, MergeChip*> principal_{nullptr, nullptr};
  std::pair<MergeChip*, MergeChip*> sharing_{nullptr, nullptr};
  QString columnLabel_;
  bool finished_ = false;
};

}  // namespace contacts
