/*
 * Paints the home screen's tab strip by hand and turns a mouse release into a tab index for the
 * callback. Painting and hit testing both go through tabRect, so what is drawn and what reacts
 * stay aligned. A tap does not move the highlight itself; that changes when the owner calls
 * setSelected.
 */
#include "features/home/presentation/widgets/home_tab_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "components/icon.h"
#include "components/style.h"

// The position in this table is the tab's index everywhere: in badges_, in tabRect and in
// HomeScreen::tapTab, which takes the location from here. The literal 5 and 4 below must follow
// its size.
const std::array<HomeTabBar::Tab, 5>& HomeTabBar::tabs() {
  static const std::array<Tab, 5> t = {{
      {"CONTACTS", "assets/images/contacts.svg", "/contacts"},
      {"CALLS", "assets/images/calls_tab.svg", "/calls"},
      {"KEYPAD", "assets/images/ic_keypad.svg", "/dialpad"},
      {"MESSAGES", "assets/images/ic_message32.svg", "/messages"},
      {"CAMPAIGNS", "assets/images/campaigns.svg", "/campaigns"},
  }};
  return t;
}

HomeTabBar::HomeTabBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("HomeTabBar"));
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(AppHomeStyle::tabBarHeight);
}

QSize HomeTabBar::sizeHint() const { return {400, AppHomeStyle::tabBarHeight}; }

void HomeTabBar::setSelected(int index) {
  if (index == selected_) return;
  selected_ = index;
  update();
}

void HomeTabBar::setBadge(int index, bool on) {
  // HomeScreen sets the badges again on nearly every app state, so an unchanged value returns
  // without a repaint.
  if (index < 0 || index >= 5 || badges_[index] == on) return;
  badges_[index] = on;
  update();
}

QRect HomeTabBar::tabRect(int index) const {
  const int w = width() / 5;
  const int x = index * w;
  // The last tab takes what the division drops: at width 403 four tabs get 80 pixels and the fifth
  // 83.
  return QRect(x, 0, index == 4 ? width() - x : w, height());
}

void HomeTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), ui::color(AppColors::white));
  p.fillRect(QRect(0, 0, width(), 1), ui::color(AppHomeStyle::tabBarTopLine));
  const int icon = AppHomeStyle::tabIcon;
  for (int i = 0; i < 5; ++i) {
    const QRect r = tabRect(i);
    const bool sel = i == selected_;
    const Argb ink = sel ? AppHomeStyle::tabSelected : AppHomeStyle::tabIdle;
    const QFont f = ui::font(AppHomeText::tabLabel(sel));
    const QFontMetrics fm(f);
    const int block = icon + AppHomeStyle::tabIconLabelGap + fm.height();
    const int top = r.top() + (r.height() - block) / 2;
    // QRect::center() rounds down: 80 pixels from x 0 give 39, hence the 1 added.
    const QRect iconRect(r.center().x() - icon / 2 + 1, top, icon, icon);
    p.drawPixmap(iconRect, ui::icon(QString::fromUtf8(tabs()[i].icon), icon, icon, ink, devicePixelRatioF()));
    if (badges_[i]) {
      const int d = AppHomeStyle::badgeDiameter;
      p.setPen(Qt::NoPen);
      p.setBrush(ui::color(AppHomeStyle::badgeDot));
      p.drawEllipse(QRectF(iconRect.right() - d + 3, iconRect.top() - 2, d, d));
    }
    p.setFont(f);
    p.setPen(ui::color(ink));
    // A label wider than its fifth (CAMPAIGNS in the larger size) stays inside the bar.
    const QString label = QString::fromUtf8(tabs()[i].label);
    const int tw = fm.horizontalAdvance(label) + 2;
    // With width 400 and a 90-pixel last label, 315 becomes 310. The inner max keeps the upper
    // bound from falling below 0, which std::clamp does not allow.
    const int tx = std::clamp(r.center().x() + 1 - tw / 2, 0, std::max(0, width() - tw));
    p.drawText(QRect(tx, iconRect.bottom() + 1 + AppHomeStyle::tabIconLabelGap, tw, fm.height()),
               Qt::AlignHCenter | Qt::AlignTop, label);
  }
}

void HomeTabBar::mouseReleaseEvent(QMouseEvent* e) {
  // Only the release point counts; one outside every tab does nothing.
  for (int i = 0; i < 5; ++i)
    if (tabRect(i).contains(e->position().toPoint())) {
      if (onTap_) onTap_(i);
      return;
    }
}
