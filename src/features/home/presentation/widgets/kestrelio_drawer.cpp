/*
 * Builds the drawer as one disposable column of widgets inside a lasting frame. A change of user
 * throws the column away and builds it anew, while a change of fetch status only shows or hides
 * the spinner beside the log-out entry. Taps on the profile and the links report the screen and
 * then go to the router. A log-out tap closes the drawer and hands a dialog to the app bloc as a
 * modal event, and the dialog's answers return as further events. The two presence hooks are
 * shared by the whole process and read at each rebuild, so they should be set before a drawer is
 * made.
 */
#include "features/home/presentation/widgets/kestrelio_drawer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "bloc/app_bloc.h"
#include "components/app_bars.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "core/navigation/navigator.h"
#include "features/home/presentation/widgets/logout_dialog.h"
#include "widgets/app_avatar.h"
#include "widgets/app_image.h"

namespace {

// A function-local static exists from its first use, so the setter works however early it is
// called. Returning a reference lets the setter and rebuild share the one hook, which tests false
// until set.
std::function<QWidget*(const QString&, QWidget*)>& presenceView() {
  static std::function<QWidget*(const QString&, QWidget*)> f;
  return f;
}

std::function<QWidget*(QSizeF)>& avatarIndicator() {
  static std::function<QWidget*(QSizeF)> f;
  return f;
}

// The report goes out even when there is no router, in which case the tap leads nowhere.
void push(const QString& location, const QString& screen) {
  app_bars::reportScreen(screen);
  if (auto* r = core::navigation::router()) r->push(location);
}

}  // namespace

// Takes over content by reparenting it, so callers may pass a widget without a parent. The stretch
// of 1 gives content the spare width, which keeps the chevron and any trailing widget at the right
// end. Without an arrow chevron_ stays null.
DrawerMenuItem::DrawerMenuItem(QWidget* content, std::function<void()> onTap, bool arrow, bool border, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), arrow_(arrow), border_(border) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(AppHomeStyle::menuItemSide, AppHomeStyle::menuItemVertical, AppHomeStyle::menuItemSide,
                           AppHomeStyle::menuItemVertical);
  content->setParent(this);
  row_->addWidget(content, 1);
  if (arrow_) {
    chevron_ = new QLabel(this);
    static_cast<QLabel*>(chevron_)->setPixmap(ui::icon(QStringLiteral("assets/images/ic_nextChevron.svg"), AppHomeStyle::chevron,
                                                        AppHomeStyle::chevron, AppHomeStyle::chevronTint));
    chevron_->setObjectName(QStringLiteral("chevron"));
    row_->addWidget(chevron_);
  }
  setCursor(Qt::PointingHandCursor);
}

// Appends to the row, so the widget lands right of the chevron when there is one. It must not be
// null, and the item becomes its parent.
void DrawerMenuItem::setTrailing(QWidget* w) {
  w->setParent(this);
  row_->addWidget(w, 0, Qt::AlignVCenter);
}

void DrawerMenuItem::tap() {
  if (onTap_) onTap_();
}

// The line is the item's own last pixel row, inset on both sides: an item 50 high draws it at y =
// 49, so it needs no extra height.
void DrawerMenuItem::paintEvent(QPaintEvent*) {
  if (!border_) return;
  QPainter p(this);
  p.fillRect(QRect(AppHomeStyle::menuItemSide, height() - 1, width() - 2 * AppHomeStyle::menuItemSide, 1),
             ui::color(AppHomeStyle::menuItemLine));
}

// QWidget's default ignores a press and passes it to the parent; accepting it keeps the whole
// click with this item.
void DrawerMenuItem::mousePressEvent(QMouseEvent* e) { e->accept(); }

// The release still arrives here after the pointer was dragged away, so the bounds check lets the
// user cancel a tap by moving off the item.
void DrawerMenuItem::mouseReleaseEvent(QMouseEvent* e) {
  if (rect().contains(e->position().toPoint())) tap();
}

// The item is returned without a parent; the caller must add it to a layout or it has no owner.
// The key becomes the object name, which is what KestrelioDrawer::item searches for.
DrawerMenuItem* menuItem(QWidget* content, std::function<void()> onTap, bool arrow, bool border, const QString& key) {
  auto* item = new DrawerMenuItem(content, std::move(onTap), arrow, border);
  if (!key.isEmpty()) item->setObjectName(key);
  return item;
}

QWidget* myProfileMenuItem(const QString& label, const QString& iconAsset) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(AppHomeStyle::menuIconGap);
  auto* icon = new QLabel(w);
  icon->setPixmap(ui::icon(iconAsset, AppHomeStyle::menuIcon, AppHomeStyle::menuIcon));
  icon->setFixedSize(AppHomeStyle::menuIcon, AppHomeStyle::menuIcon);
  row->addWidget(icon);
  auto* text = ui::styledLabel(label, AppHomeText::menuLabel(), w);
  text->setObjectName(QStringLiteral("label"));
  row->addWidget(text, 1);
  return w;
}

// Table order is display order. A label is also its item's lookup key, and rebuild compares it
// with "HELP & SUPPORT" to leave out the chevron, so a renamed label must be changed there as
// well.
const std::vector<KestrelioDrawer::Entry>& KestrelioDrawer::links() {
  static const std::vector<Entry> table = {
      {"SETTINGS", "assets/images/ic_settings.svg", "/settings", "settings"},
      {"CRM SETTINGS", "assets/images/ic_settingsGear.svg", "/crm-settings", "crmSettings"},
      {"VOICEMAIL", "assets/images/ic_voicemail32.svg", "/voicemail", "voicemailSettings"},
      {"HELP & SUPPORT", "assets/images/ic_help.svg", "/help-and-support", "help"},
  };
  return table;
}

// Neither setter refreshes an existing drawer; a new hook shows at its next rebuild.
void KestrelioDrawer::setPresenceView(std::function<QWidget*(const QString&, QWidget*)> f) { presenceView() = std::move(f); }
void KestrelioDrawer::setAvatarIndicator(std::function<QWidget*(QSizeF)> f) { avatarIndicator() = std::move(f); }

KestrelioDrawer::KestrelioDrawer(bloc::AppBloc* app, home::DrawerUserSource* users, home::HomeStartPorts ports,
                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), app_(app), users_(users), ports_(std::move(ports)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("KestrelioDrawer"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  setPalette(pal);
  // The layout has to exist before rebuild runs, because rebuild adds the body through layout().
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // Without a user source the drawer still builds, with an empty profile block, and the log-out
  // entry stays inactive. Passing this as context ends both connections when the drawer is
  // destroyed.
  if (users_) {
    connect(users_, &home::DrawerUserSource::userChanged, this, [this] { rebuild(); });
    connect(users_, &home::DrawerUserSource::fetchStatusChanged, this, [this] { updateLogout(); });
  }
  rebuild();
}

KestrelioDrawer::~KestrelioDrawer() = default;

// Version "1.4.0" with build "52" gives "Version 1.4.0(52)"; an empty part is written as "null",
// so two empty parts give "Version null(null)".
QString KestrelioDrawer::versionText() {
  const bloc::PackageInfo& p = bloc::AppBloc::packageInfo();
  auto part = [](const QString& s) { return s.isEmpty() ? QStringLiteral("null") : s; };
  return QStringLiteral("Version ") + part(p.version) + QStringLiteral("(") + part(p.buildNumber) + QStringLiteral(")");
}

void KestrelioDrawer::rebuild() {
  ++builds_;
  // Deleting the body also destroys logout_ and spinner_, which are its descendants. Both pointers
  // dangle until they are assigned again below, so nothing in between may use them. On the first
  // build body_ is null and the delete does nothing.
  delete body_;
  body_ = new QWidget(this);
  layout()->addWidget(body_);
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const std::optional<home::DrawerUser> user = users_ ? users_->user() : std::nullopt;

  // The light purple strip and the profile block on it.
  auto* top = new QWidget(body_);
  top->setObjectName(QStringLiteral("drawerTop"));
  top->setAutoFillBackground(true);
  QPalette tp = top->palette();
  tp.setColor(QPalette::Window, ui::color(AppHomeStyle::drawerTop));
  top->setPalette(tp);
  auto* topCol = new QVBoxLayout(top);
  topCol->setContentsMargins(0, AppHomeStyle::drawerTopExtra, 0, 0);
  auto* profile = new QWidget;
  profile->setFixedHeight(AppHomeStyle::profileRowHeight);
  auto* prow = new QHBoxLayout(profile);
  prow->setContentsMargins(0, 0, 0, 0);
  prow->setSpacing(AppHomeStyle::profileGap);
  // With no user the row holds only a stretch, yet the block keeps its fixed height and still
  // opens the profile when tapped.
  if (user) {
    AppAvatar::Options o;
    o.userId = user->id;
    o.size = QSize(AppHomeStyle::profileAvatar, AppHomeStyle::profileAvatar);
    o.indicatorSize = QSizeF(AppHomeStyle::profileDot, AppHomeStyle::profileDot);
    o.indicatorPadding = QMargins(0, 0, AppHomeStyle::profileDotInset, AppHomeStyle::profileDotInset);
    // A view has one parent, so each rebuild asks the hook for a new one.
    if (avatarIndicator()) o.indicator = avatarIndicator()(o.indicatorSize);
    auto* avatar = new AppAvatar(new AppImage(user->imageUrl, QStringLiteral("assets/images/ic_avatar.svg")), o, profile);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(o.size);
    prow->addWidget(avatar);
    auto* names = new QWidget(profile);
    names->setFixedHeight(AppHomeStyle::profileTextHeight);
    auto* ncol = new QVBoxLayout(names);
    ncol->setContentsMargins(0, 0, 0, 0);
    ncol->setSpacing(2);
    auto* name = ui::styledLabel(user->fullName, AppHomeText::profileName(), names);
    name->setObjectName(QStringLiteral("fullName"));
    ncol->addWidget(name);
    if (!user->companyName.isEmpty()) {
      auto* company = ui::styledLabel(user->companyName, AppHomeText::profileCompany(), names);
      company->setObjectName(QStringLiteral("companyName"));
      ncol->addWidget(company);
    }
    ncol->addStretch(1);
    prow->addWidget(names, 1);
  } else {
    prow->addStretch(1);
  }
  auto* profileItem = menuItem(profile, [] { push(QStringLiteral("/profile"), QStringLiteral("profile")); }, true, false,
                               QStringLiteral("ProfileItemMenu"));
  profileItem->setFixedHeight(AppHomeStyle::profileBlockHeight);
  topCol->addWidget(profileItem);
  col->addWidget(top);

  for (const Entry& e : links()) {
    const QString label = QString::fromUtf8(e.label);
    const QString location = QString::fromUtf8(e.location);
    const QString screen = QString::fromUtf8(e.screen);
    const bool arrow = label != QStringLiteral("HELP & SUPPORT");
    auto* item = menuItem(myProfileMenuItem(label, QString::fromUtf8(e.icon)), [location, screen] { push(location, screen); },
                          arrow, true, label);
    col->addWidget(item);
  }
  logout_ = menuItem(myProfileMenuItem(QStringLiteral("LOG OUT"), QStringLiteral("assets/images/ic_exit.svg")),
                     [this] {
                       // Read at the moment of the tap, so the entry starts working once the fetch
                       // is done, without a rebuild.
                       if (!users_ || !users_->fetched()) return;  // not fetched yet: the tap does nothing
                       showLogoutConfirmation();
                     },
                     false, true, QStringLiteral("LOG OUT"));
  spinner_ = new AppButtonLoader(AppHomeStyle::logoutSpinner, AppColors::purple, AppHomeStyle::logoutSpinnerStroke);
  spinner_->setObjectName(QStringLiteral("logoutSpinner"));
  logout_->setTrailing(spinner_);
  col->addWidget(logout_);
  // The spinner is new, so its visibility must be set from the current fetch status; no signal may
  // follow to do it.
  updateLogout();

  // The id comes from the port and not from the user above, so the selector can be built before a
  // user is known. The hook is called even with an empty id, and may return null to add nothing.
  const QString storedId = ports_.storedUserId ? ports_.storedUserId() : QString();
  if (presenceView()) {
    if (QWidget* presence = presenceView()(storedId, body_)) col->addWidget(presence);
  }
  col->addStretch(1);
  auto* version = ui::styledLabel(versionText(), AppHomeText::version(), body_);
  version->setObjectName(QStringLiteral("version"));
  version->setAlignment(Qt::AlignCenter);
  col->addWidget(version);
  col->addSpacing(AppHomeStyle::versionBottom);
}

// Uses the same condition that blocks the log-out tap, so the spinner shows exactly while the tap
// does nothing. Keep the two in step.
void KestrelioDrawer::updateLogout() {
  if (spinner_) spinner_->setVisible(!users_ || !users_->fetched());
}

// Looked up by name because each rebuild replaces the label; a stored pointer would have to be
// renewed too.
QString KestrelioDrawer::versionLine() const {
  auto* v = findChild<QLabel*>(QStringLiteral("version"));
  return v ? v->text() : QString();
}

DrawerMenuItem* KestrelioDrawer::item(const QString& key) const { return findChild<DrawerMenuItem*>(key); }

// onClose_ runs first and must not delete the drawer at once, since app_ is read straight after
// it. The dialog's callbacks capture the guarded app pointer and not this, so they keep working if
// the drawer goes away while the dialog is open.
void KestrelioDrawer::showLogoutConfirmation() {
  if (onClose_) onClose_();
  QPointer<bloc::AppBloc> app = app_;
  if (!app) return;
  app->add(bloc::AppShowModalEvent{ui::viewOf([app](QWidget* parent) -> QWidget* {
    return new LogoutDialog(
        [app] {
          if (!app) return;
          // The logout is added ahead of the dismissal. Cancel and the close icon share the second
          // callback, which only dismisses.
          app->add(bloc::AppLogoutEvent{});
          app->add(bloc::AppDismissModalEvent{false});
        },
        [app] {
          if (app) app->add(bloc::AppDismissModalEvent{false});
        },
        parent);
  })});
}

// Qt fills the background from the palette before this is called, so nothing is left to draw.
void KestrelioDrawer::paintEvent(QPaintEvent*) {}

void KestrelioDrawer::mousePressEvent(QMouseEvent* e) { e->accept(); }
