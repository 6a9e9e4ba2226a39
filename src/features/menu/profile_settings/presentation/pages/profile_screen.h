#pragma once
// The MY PROFILE page: name and picture, direct numbers, locale, extension, e-mail and
// the plan; its edit icon opens the EDIT PROFILE sheet (93 % of the window) in which the
// picture, the names and the locale change. Renders the states of its own ProfileBloc.

#include "entities/product.h"
#include "features/menu/profile_settings/presentation/bloc/profile_bloc.h"

#include <QPointer>
#include <QWidget>
#include <functional>

#include "components/dialog_layer.h"

class QVBoxLayout;
class AppbarNavigateModal;
class QLineEdit;

namespace profile {

struct ProfileScreenPorts {
  std::function<void(const QString& event)> track;
  std::function<void(const QString& message)> toast;
  // The plan shown under "SUBSCRIPTION DETAILS" (the user holder's product and its name).
  std::function<std::optional<entities::Product>()> product;
  std::function<QString()> productName;
  // The user's locale tag for "LOCALE".
  std::function<QString()> sourceLocale;
  // Registers the open sheet's closer (empty: none open) so the shell can close it.
  std::function<void(std::function<void()> closer)> registerSheet;
  // Opens the picture source sheet; the picked file's path goes to the callback.
  std::function<void(QWidget* context, std::function<void(const QString& path)> picked)> pickImage;
};

// The sheet's content: the top bar with Save, the avatar editor, the names and the locale.
class EditProfileWidget : public QWidget {
  Q_OBJECT
 public:
  EditProfileWidget(ProfileBloc* bloc, ProfileScreenPorts ports, std::function<void()> close, QWidget* parent = nullptr);
  QLineEdit* firstName() const { return first_; }
  QLineEdit* lastName() const { return last_; }
  QWidget* avatarEditor() const { return editor_; }
  bool isBusy() const { return busy_; }
  void save();
  // The sheet stands as tall as it was made (93 % of the window), whatever it holds.
  QSize sizeHint() const override { return {QWidget::sizeHint().width(), maximumHeight()}; }
  void setBusy(bool busy);

 private:
  void buildBar();
  QPointer<ProfileBloc> bloc_;
  ProfileScreenPorts ports_;
  std::function<void()> close_;
  QVBoxLayout* column_ = nullptr;
  AppbarNavigateModal* bar_ = nullptr;
  QLineEdit* first_ = nullptr;
  QLineEdit* last_ = nullptr;
  QWidget* editor_ = nullptr;
  bool busy_ = false;
};

class ProfileScreen : public QWidget {
  Q_OBJECT
 public:
  ProfileScreen(ProfilePorts blocPorts, ProfileScreenPorts ports, QWidget* parent = nullptr);
  ~ProfileScreen() override;

  ProfileBloc& bloc() { return *bloc_; }
  // Opens the edit sheet (the edit icon's action).
  void openEditSheet();
  void closeEditSheet();
  EditProfileWidget* editSheet() const { return sheet_; }
  DialogLayer* sheetLayer() const { return layer_; }

  // The avatar address the page loads: only http(s) addresses, never a local file.
  static QString safeImageUrl(const std::optional<auth::Image>& image);

 private:
  void render();

  ProfileBloc* bloc_;
  ProfileScreenPorts ports_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  QPointer<DialogLayer> layer_;
  QPointer<EditProfileWidget> sheet_;
};

}  // namespace profile
