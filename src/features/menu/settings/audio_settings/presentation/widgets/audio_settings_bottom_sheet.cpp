/*
 * Builds the compact settings view under a close bar and paints the sheet's rounded background
 * itself. The call state is read first because both the view and the initializing event need it,
 * and the view is listening before that event is sent.
 */
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_bottom_sheet.h"

#include "components/app_bars.h"
#include "components/style.h"
#include "resources/audio_settings_style.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace S = AudioSettingsStyle;

AudioSettingsBottomSheet::AudioSettingsBottomSheet(AudioSettingBloc* bloc, const std::function<bool()>& isOnCallNow,
                                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("audioSettingsBottomSheet"));
  setAttribute(Qt::WA_TranslucentBackground);
  // If the check is empty or throws, the sheet opens as if no call ran.
  try {
    isOnCall_ = isOnCallNow && isOnCallNow();
  } catch (...) {
    isOnCall_ = false;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, S::sheetRadius / 2, 0, 0);
  column->setSpacing(0);
  auto* bar = new KAppBarClose(QStringLiteral("AUDIO SETTINGS"), QString(), QStringLiteral("Audio Settings"), false, this);
  bar->setObjectName(QStringLiteral("sheetBar"));
  column->addWidget(bar);
  view_ = AudioSettingsView::over(bloc, true, isOnCall_, this);
  column->addWidget(view_, 1);
  if (bloc) bloc->add(InitializeAudioSettingsEvent{isOnCall_, true});
}

void AudioSettingsBottomSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  const double k = S::sheetRadius;
  // The path runs from the bottom left over the top and down the right side. Each top corner is a
  // quadratic curve with the corner point as its control; the bottom corners stay square.
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + k);
  path.quadTo(r.left(), r.top(), r.left() + k, r.top());
  path.lineTo(r.right() - k, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + k);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  p.fillPath(path, ui::color(S::sheetBackground));
}
