#pragma once
// The CRM SETTINGS page: the deep-link and notes-and-categories switches with their
// texts, and where notes are taken (CRM or Softphone), over its own state holder; a
// blur layer covers the content while a change is saved.

#include "features/menu/crm_settings/presentation/bloc/crm_settings_bloc.h"
#include "core/json.h"

#include <QPointer>
#include <QWidget>

class QRadioButton;

namespace crm_settings {

struct CrmSettingsScreenPorts {
  std::function<void(const QString& event, const Json& properties)> track;
  std::function<void()> pop;
};

class CRMSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  CRMSettingsScreen(CrmSettingsPorts blocPorts, CrmSettingsScreenPorts ports, QWidget* parent = nullptr);
  ~CRMSettingsScreen() override;

  CrmSettingsBloc* bloc() const { return bloc_; }
  QWidget* blurLayer() const { return blur_; }
  QRadioButton* crmRadio() const { return crm_; }
  QRadioButton* softphoneRadio() const { return softphone_; }

 private:
  void render();

  CrmSettingsBloc* bloc_;
  CrmSettingsScreenPorts ports_;
  QWidget* content_ = nullptr;
  QWidget* switches_ = nullptr;
  QRadioButton* crm_ = nullptr;
  QRadioButton* softphone_ = nullptr;
  QPointer<QWidget> blur_;
};

}  // namespace crm_settings
