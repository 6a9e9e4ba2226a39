#pragma once
// ADD CONTACT IN CRM: the sheet content where the user picks the CRM entity type of a
// new CRM record; "Continue" shows the "Redirecting..." notice, opens the CRM's create
// page in the browser and closes the sheet. The content makes its own state holder,
// loads the entity types at once and ends the holder with itself.

#include <QWidget>
#include <functional>
#include <memory>

#include "features/contacts/presentation/bloc/crm_contact_entity_bloc.h"
#include "features/dial/presentation/widgets/dial_ports.h"

class AppButton;
class QVBoxLayout;

namespace contacts {

struct CrmContactEntityPorts {
  // The platform's URL launcher; only http(s) links with a host reach it.
  std::function<void(const QString& url)> openUrl;
  // Closes the sheet when the content stands in no dialog layer of its own.
  std::function<void()> closeSheet;
};

class CrmContactEntityWidget : public QWidget {
  Q_OBJECT
 public:
  CrmContactEntityWidget(std::unique_ptr<CrmContactEntityBloc> bloc, CrmContactEntityPorts ports, QWidget* parent = nullptr);
  ~CrmContactEntityWidget() override;

  CrmContactEntityBloc& bloc() { return *bloc_; }
  // The rows shown, in order.
  QList<QWidget*> rows() const;
  // "Continue" while shown, else none.
  AppButton* continueButton() const { return continue_; }
  void pressContinue();

 private:
  void render(const CrmContactEntityState& s);
  void close_();

  std::unique_ptr<CrmContactEntityBloc> bloc_;
  CrmContactEntityPorts ports_;
  QVBoxLayout* area_ = nullptr;
  QWidget* body_ = nullptr;
  AppButton* continue_ = nullptr;
};

// The program's picker for the keypad, the call history and the SMS menu.
class CrmContactEntitySheet final : public dial::CrmEntitySheetOpener {
 public:
  using BlocFactory = std::function<std::unique_ptr<CrmContactEntityBloc>()>;
  CrmContactEntitySheet(CrmContactEntityPorts ports, BlocFactory factory = nullptr)
      : ports_(std::move(ports)), factory_(std::move(factory)) {}
  QWidget* content(QWidget* parent) override;

 private:
  CrmContactEntityPorts ports_;
  BlocFactory factory_;
};

}  // namespace contacts
