#pragma once
// The import-type sheet: "Private" or "Share with organisation" (only with the sharing
// right), and the button panel, whose "Import" sends the selected store contacts in one
// bulk import behind the waiting dialog. A success is toasted; contacts the back end
// did not import are shown on the result card, whose "View Contacts" opens the
// failed-contacts screen. The card stays over the application until it is used.

#include <QPointer>
#include <QWidget>

#include "features/contacts/presentation/bloc/choose_contact_bloc.h"
#include "features/contacts/presentation/pages/import_share_ports.h"

class AppButton;
#include "components/dialog_layer.h"
class QRadioButton;

namespace contacts {

// The result card (Error or Info) placed over the window, 10 from the sides and 70
// from the top.
class ImportResultCard : public QWidget {
  Q_OBJECT
 public:
  ImportResultCard(EImportContactStatus status, std::vector<entities::Contact> contacts, const QString& text,
                   std::function<void(std::vector<entities::Contact>)> openFailed, QWidget* window);
  AppButton* viewButton() const { return view_; }
  QWidget* closeButton() const { return close_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place();
  std::vector<entities::Contact> contacts_;
  AppButton* view_ = nullptr;
  QWidget* close_ = nullptr;
};

class ChooseContactTypeBottomSheet : public QWidget {
  Q_OBJECT
 public:
  ChooseContactTypeBottomSheet(std::vector<contacts_store::StoreContact> contacts, ImportSharePorts& ports,
                               QWidget* parent = nullptr);
  // The layer the sheet is shown in, closed by "Cancel" and after an outcome.
  void setLayer(DialogLayer* layer) { layer_ = layer; }

  ChooseContactBloc& bloc() const { return *bloc_; }
  QRadioButton* privateRadio() const { return private_; }
  QRadioButton* sharedRadio() const { return shared_; }
  AppButton* importButton() const { return import_; }
  AppButton* cancelButton() const { return cancel_; }
  ImportResultCard* overlayEntry() const { return overlayEntry_; }

  ImportResultCard* showOverlay(QWidget* window, EImportContactStatus status, std::vector<entities::Contact> contacts,
                                const QString& text);

 private:
  void onState(const ChooseContactState& state);
  void closeSheet();

  std::vector<contacts_store::StoreContact> contacts_;
  ImportSharePorts& ports_;
  ChooseContactBloc* bloc_;
  QRadioButton* private_ = nullptr;
  QRadioButton* shared_ = nullptr;
  AppButton* import_ = nullptr;
  AppButton* cancel_ = nullptr;
  QPointer<DialogLayer> layer_;
  QPointer<QWidget> window_;
  QPointer<ImportResultCard> overlayEntry_;
  bool importing_ = false;
};

}  // namespace contacts
