#pragma once
// The add/edit page of a drop: its name, the content kind (text to speech, an uploaded
// MP3 file, a recording) with that kind's section, the preview player with "Delete",
// and Save and Cancel. Everything it shows comes from the app-wide drop holder; every
// way out of the page ends the holder's edit.

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_page_ports.h"

#include <QPointer>
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"

#include <QWidget>
#include <optional>

class AppButton;
class BaseInput;
class QVBoxLayout;
class TextController;

namespace voicemail_drop {

class AddEditVoicemailDropDetails : public QWidget {
  Q_OBJECT
 public:
  AddEditVoicemailDropDetails(VoicemailDropBloc* bloc, VoicemailPagePorts ports, QWidget* parent = nullptr);
  ~AddEditVoicemailDropDetails() override;

  static const QList<::DropdownItemModel>& variantItems();
  // The Save button while the page is in an add/edit state.
  AppButton* saveButton() const { return save_; }
  BaseInput* nameInput() const { return name_; }
  BaseInput* messageInput() const { return message_; }
  // Cancel and the back arrow: reloads the list and closes the page without saving.
  void cancel();
  // "Delete" under the player.
  void deletePreview();

 private:
  void render();
  void buildSection(const AddOrEditVoicemailDropState& s);
  void buildPreview(const AddOrEditVoicemailDropState& s);
  void buildSave(const AddOrEditVoicemailDropState* s);

  QPointer<VoicemailDropBloc> bloc_;
  VoicemailPagePorts ports_;
  TextController* nameText_ = nullptr;
  TextController* messageText_ = nullptr;
  BaseInput* name_ = nullptr;
  BaseInput* message_ = nullptr;
  QWidget* dropdownSlot_ = nullptr;
  QWidget* section_ = nullptr;
  QWidget* preview_ = nullptr;
  QWidget* saveSlot_ = nullptr;
  AppButton* save_ = nullptr;
  std::optional<AddOrEditVoicemailDropState> shownSection_;
  std::optional<AddOrEditVoicemailDropState> shownPreview_;
  std::optional<EVoicemailVariant> shownVariant_;
  std::optional<AddOrEditVoicemailDropState> shownSave_;
  bool left_ = false;
};

}  // namespace voicemail_drop
