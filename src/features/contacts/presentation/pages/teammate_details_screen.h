#pragma once
// COLLEAGUE DETAILS: one colleague with presence, a call button and their numbers,
// extension and e-mail. It renders the details holder's colleague, follows the list
// holder's changes to that colleague, and calls through the ports it is given.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/bloc/teammate_detail_bloc.h"

class QVBoxLayout;
class AppButton;

namespace contacts {

struct TeammateDetailsPorts {
  std::function<void(const Json& participant)> makeCall;  // OnMakeCallEvent to the call holder
  std::function<void()> navigateToKeypad;                 // closes panels, shows the keypad tab
  std::function<std::optional<QString>()> signedInUserId; // the user holder's user
  std::function<void()> back;                             // closes the screen
};

class TeammateDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  TeammateDetailsScreen(TeammateDetailBloc& detail, TeammateBloc* teammates, PresenceSource* presence,
                        TeammateDetailsPorts ports, QWidget* parent = nullptr);

  // The call button's number: the extension when it is not empty, else the direct
  // number, else the first number; none when the colleague has none.
  static std::optional<QString> callNumber(const entities::Teammate& teammate);
  // Calls the colleague on that number and shows the keypad.
  void call(const QString& number);
  void pressCall();
  bool isOwnRecord() const { return own_; }
  AppButton* callButton() const { return callButton_; }
  QWidget* body() const { return body_; }

 private:
  void render(const TeammateDetailState& s);
  QWidget* numberRow(const entities::TeammatePhoneNumber& n, bool main, QWidget* parent);

  TeammateDetailBloc& detail_;
  QPointer<TeammateBloc> teammates_;
  QPointer<PresenceSource> presence_;
  TeammateDetailsPorts ports_;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  AppButton* callButton_ = nullptr;
  bool own_ = false;
};

}  // namespace contacts
