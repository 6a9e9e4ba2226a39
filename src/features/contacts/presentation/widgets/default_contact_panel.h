#pragma once
// The slide-up panel "Select contact for CRM sync": the contacts of a caller number,
// the one the number's activity syncs to marked "Currently Used", and "Select" on the
// others. Built from its holder's states; it sends the holder events and closes itself
// through the dismiss action once the choice is done.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/date_time.h"
#include "features/contacts/presentation/bloc/default_contact_bloc.h"

class QLabel;
class QVBoxLayout;

namespace contacts {

class DefaultContactPanel : public QWidget {
  Q_OBJECT

 public:
  // The panel owns the holder. `cdrCallId`: the back end's record of the call the panel
  // was opened for (none from a call-history row). `dismiss` closes the panel.
  DefaultContactPanel(QString number, std::optional<QString> cdrCallId, std::unique_ptr<DefaultContactBloc> bloc,
                      std::function<void()> dismiss, QWidget* parent = nullptr);
  ~DefaultContactPanel() override;

  DefaultContactBloc& bloc() { return *bloc_; }
  // The number the panel lists, for the tests.
  const QString& number() const { return number_; }

 private:
  void render(const DefaultContactState& state);
  QWidget* row(const graphql::Contact& contact);
  QWidget* centred(QWidget* content);
  QLabel* message(const QString& text);
  void select(const QString& contactId);

  QString number_;
  std::optional<QString> cdrCallId_;
  std::unique_ptr<DefaultContactBloc> bloc_;
  std::function<void()> dismiss_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  std::optional<core::DateTime> lastAcceptedClick_;
};

}  // namespace contacts
