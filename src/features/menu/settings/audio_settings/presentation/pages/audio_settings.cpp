/*
 * Stacks the app bar over a settings view made for the full layout and no call, and lets the view
 * take all remaining height. The view gets its states from the bloc by itself, so the page only
 * builds the two and passes the back action on.
 */
#include "features/menu/settings/audio_settings/presentation/pages/audio_settings.h"

#include "components/app_bars.h"
#include "components/style.h"
#include "resources/audio_settings_style.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_view.h"

#include <QVBoxLayout>

AudioSettings::AudioSettings(AudioSettingBloc* bloc, std::function<void()> back, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("audioSettingsPage"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, ui::color(AudioSettingsStyle::pageBackground));
  setPalette(p);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  KAppBar::Options bar;
  bar.title = QStringLiteral("AUDIO SETTINGS");
  // The caller may pass an empty function; calling that would throw.
  bar.backAction = [back = std::move(back)] {
    if (back) back();
  };
  column->addWidget(new KAppBar(bar, this));
  view_ = AudioSettingsView::over(bloc, false, false, this);
  column->addWidget(view_, 1);
}
