/*
 * Shows three CRM options and turns clicks into bloc events and tracking calls. The radio buttons
 * are made once in the constructor and only updated, while the two toggles and their texts are
 * made anew by render() for each state that is not loading. During loading render() leaves the
 * widgets alone and puts a blur layer over them. The screen owns its bloc and closes it in the
 * destructor.
 */
#include "features/menu/crm_settings/presentation/pages/crm_settings_screen.h"

#include "components/app_bars.h"
#include "components/app_switch.h"
#include "components/blur_layer.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "extensions/string_casing_extension.h"
#include "resources/settings_style.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace crm_settings {

namespace S = CrmSettingsStyle;

namespace {
// The object name is given as Latin-1 text and identifies the label in the widget tree.
QLabel* text(const QString& t, const AppTextStyle& style, QWidget* parent, const char* name) {
  auto* l = ui::styledLabel(t, style, parent, true);
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}
}  // namespace

CRMSettingsScreen::CRMSettingsScreen(CrmSettingsPorts blocPorts, CrmSettingsScreenPorts ports, QWidget* parent)
    : QWidget(parent), bloc_(new CrmSettingsBloc(std::move(blocPorts), this)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("CRMSettingsScreen"));
  fillBackground(this, S::pageBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  KAppBar::Options bar;
  bar.title = QStringLiteral("CRM SETTINGS");
  bar.backAction = [this] {
    if (ports_.pop) ports_.pop();
  };
  outer->addWidget(new KAppBar(bar, this));
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("content"));
  fillBackground(content_, S::pageBackground);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(S::margin, S::margin, S::margin, S::margin);
  col->setSpacing(S::gap);
  // A container of its own for the part that render() replaces, so clearing its children cannot
  // touch the headings or radio buttons.
  switches_ = new QWidget(content_);
  auto* sw = new QVBoxLayout(switches_);
  sw->setContentsMargins(0, 0, 0, 0);
  sw->setSpacing(S::gap);
  col->addWidget(switches_);
  col->addWidget(text(QStringLiteral("Select Location for Notes"), S::heading(), content_, "locationHeading"));
  col->addWidget(text(QStringLiteral("Select Where you would like to take your notes."), S::body(), content_, "locationText"));
  auto* radios = new QHBoxLayout;
  radios->setSpacing(S::radioGap);
  // Both radio buttons share content_ as parent, which makes them exclusive in Qt without a button
  // group; render() relies on this.
  crm_ = new QRadioButton(QStringLiteral("CRM"), content_);
  crm_->setObjectName(QStringLiteral("crmRadio"));
  softphone_ = new QRadioButton(StringCasingExtension::toCapitalizedFirst(QStringLiteral("SOFTPHONE")), content_);
  softphone_->setObjectName(QStringLiteral("softphoneRadio"));
  for (QRadioButton* r : {crm_, softphone_}) {
    r->setFont(ui::font(S::radio()));
    // arg() replaces both places of %1, so one number sets width and height.
    r->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: %1px; height: %1px; }").arg(S::radioIndicator));
    radios->addWidget(r);
  }
  radios->addStretch(1);
  col->addLayout(radios);
  col->addStretch(1);
  outer->addWidget(content_, 1);
  // clicked comes from the user only. setChecked() in render() does not send it, so showing a
  // state does not add a new event; toggled would.
  connect(crm_, &QRadioButton::clicked, this, [this] {
    if (ports_.track) ports_.track(QStringLiteral("Select OnNotesLocationCRM"), Json::object());
    bloc_->add(SelectNotesLocationEvent{LocationForNotesType::CRM});
  });
  connect(softphone_, &QRadioButton::clicked, this, [this] {
    if (ports_.track) ports_.track(QStringLiteral("Select OnNotesLocationSoftphone"), Json::object());
    bloc_->add(SelectNotesLocationEvent{LocationForNotesType::SOFTPHONE});
  });
  bloc_->listen(this, [this](const CrmSettingsState&) { render(); });
  bloc_->add(CrmSettingsLoadEvent{});
  // Draws once without waiting for the listener. If the state is still InitialState, the values
  // come from the bloc's getters and both radio buttons are disabled.
  render();
}

// Closes the bloc while the screen's members still exist. As a child object the bloc is deleted
// only later, by the base class.
CRMSettingsScreen::~CRMSettingsScreen() { bloc_->close(); }

void CRMSettingsScreen::render() {
  // Kept as a local because loaded points into it.
  const CrmSettingsState state = bloc_->state();
  const auto* loaded = std::get_if<CrmSettingsLoadedState>(&state);
  const bool deeplink = loaded ? loaded->isDeeplinkEnabled : bloc_->isDeeplinkEnabled();
  const bool notes = loaded ? loaded->isNotesAndCategoriesEnabled : bloc_->isNotesAndCategoriesEnabled();
  const LocationForNotesType location = loaded ? loaded->notesLocation : bloc_->notesLocation();
  const bool busy = std::holds_alternative<CrmSettingsLoadingState>(state);
  if (busy) {
    // The page as it stands, blurred under the layer, until the change is answered.
    if (!blur_) {
      // Made once per loading phase, however many renders fall into it. It is put on content_, so
      // the app bar with its back action stays outside.
      blur_ = new BlurLayer(content_, S::blurSigma);
      blur_->show();
      blur_->raise();
    }
    return;
  }
  if (blur_) {
    blur_->hide();
    blur_->deleteLater();
    // Cleared so that the next loading state makes a new layer and does not touch the one waiting
    // for deletion.
    blur_ = nullptr;
  }
  // Direct children are enough, as deeper widgets go with their parents. Deletion is put off
  // because a toggle's own callback may have led here; hiding takes the old widgets out of the
  // layout's space at once.
  for (QWidget* c : switches_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    c->hide();
    c->deleteLater();
  }
  auto* l = static_cast<QVBoxLayout*>(switches_->layout());
  // The toggle starts from the state's value, so a change that was rolled back shows its old
  // position after the rebuild.
  auto* first = new ToggleItem(QStringLiteral("Open CRM deeplink when calling"), deeplink, [this](bool v) {
    bloc_->add(ToggleCrmDeeplinkEvent{v});
    if (ports_.track) ports_.track(QStringLiteral("Toggle OnOpenCRMDeepLink"), Json{{"toggleStatus", v}});
  }, switches_);
  first->setObjectName(QStringLiteral("deeplinkToggle"));
  l->addWidget(first);
  l->addWidget(text(QStringLiteral("The CRM contact card will automatically open when receiving an inbound call or making "
                                   "an outbound call from the desktop app."),
                    S::body(), switches_, "deeplinkText"));
  auto* second = new ToggleItem(QStringLiteral("Notes and Categories"), notes, [this](bool v) {
    bloc_->add(ToggleNotesAndCategoriesEvent{v});
    if (ports_.track) ports_.track(QStringLiteral("Toggle OnNotesAndCategory"), Json{{"toggleStatus", v}});
  }, switches_);
  second->setObjectName(QStringLiteral("notesToggle"));
  l->addWidget(second);
  l->addWidget(text(QStringLiteral("Auto-turn notes and categories after the call ends."), S::body(), switches_, "notesText"));
  // In an exclusive pair Qt ignores unchecking the checked button. Going from CRM to SOFTPHONE,
  // this line therefore has no effect, and checking softphone_ next is what clears crm_.
  crm_->setChecked(location == LocationForNotesType::CRM);
  softphone_->setChecked(location == LocationForNotesType::SOFTPHONE);
  // CRM needs both options on, the softphone only the notes option. With the deep link off and
  // notes on, CRM is greyed out and Softphone stays usable, which fits the bloc moving the notes
  // there. With notes off both are disabled.
  crm_->setEnabled(loaded && loaded->isDeeplinkEnabled && loaded->isNotesAndCategoriesEnabled);
  softphone_->setEnabled(loaded && loaded->isNotesAndCategoriesEnabled);
}

}  // namespace crm_settings
