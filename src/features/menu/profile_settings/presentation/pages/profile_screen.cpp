/*
 * Draws the profile page from the bloc's states and runs the edit sheet above it. The page and the
 * sheet share one bloc: the sheet sends picks and the save as events, and the page's render() gets
 * the resulting states, passes the busy flag on to the sheet, shows errors as toasts and rebuilds
 * its content once a settled state arrives. The sheet is filled only when it is made, so state
 * changes leave what was typed in place. Sheet and layer are held through QPointer, because they
 * can disappear independently of the page.
 */
#include "features/menu/profile_settings/presentation/pages/profile_screen.h"
#include "components/popup_placement.h"

#include "components/app_bars.h"
#include "components/scroll_page.h"
#include "components/app_input.h"
#include "components/app_phone_number_field.h"
#include "components/country_dropdown.h"
#include "components/dialog_layer.h"
#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/root_host.h"
#include "components/style.h"
#include "components/subscription_details.h"
#include "components/text_controller.h"
#include "resources/settings_style.h"
#include "utils/phone_number_formatter.h"
#include "widgets/app_avatar.h"
#include "widgets/app_image.h"
#include "widgets/k_dashed.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

namespace profile {

namespace S = ProfileStyle;

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = ui::styledLabel(text, S::heading_(), parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Plain text is forced because names, numbers and addresses are data: a QLabel left on automatic
// detection would render anything that looks like markup.
QLabel* plain(const QString& text, const AppTextStyle& style, QWidget* parent) {
  auto* l = ui::styledLabel(text, style, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QFrame* separator(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFixedHeight(1);
  fillBackground(f, S::separator);
  return f;
}

// One direct number: the flag of its country, the number as shown, its label, and a
// "Copy" menu.
QWidget* numberRow(const QString& number, const QString& label, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("numberRow"));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(S::rowSpacing);
  auto* flag = new QLabel(w);
  flag->setFixedSize(S::numberFlag, S::numberFlag);
  // Finding the flag is optional: when no region is found or the formatter throws, the label stays
  // empty but keeps its fixed size, so the texts of all rows still line up.
  try {
    if (const auto locale = utils::PhoneNumberFormatter::getLocale(number)) {
      if (const auto region = utils::PhoneNumberFormatter::regionOf(*locale))
        flag->setPixmap(AppPhoneNumberField::flag(*region, S::numberFlag, S::numberFlag));
    }
  } catch (const std::exception&) {
  }
  row->addWidget(flag);
  // Starts as the raw number, which is what remains on screen if formatting throws.
  QString shown = number;
  try {
    shown = utils::PhoneNumberFormatter::formatPhoneNumber(number);
  } catch (const std::exception&) {
  }
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  auto* n = plain(shown, S::body(), w);
  n->setObjectName(QStringLiteral("number"));
  col->addWidget(n);
  auto* l = plain(label, S::numberLabel(), w);
  l->setObjectName(QStringLiteral("numberLabel"));
  col->addWidget(l);
  row->addLayout(col, 1);
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  // Copies the raw number captured here, not the formatted text the row shows. Dismissing the menu
  // gives no "Copy" action back, so the clipboard stays as it was.
  QObject::connect(w, &QWidget::customContextMenuRequested, w, [w, number](const QPoint& at) {
    QMenu menu(w);
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    if (ui::execInsideWindow(menu, w, w->mapToGlobal(at)) == copy) QGuiApplication::clipboard()->setText(number);
  });
  return w;
}

// The 164 × 164 avatar editor: the picture with a dark shade and "EDIT", or the dashed
// upload placeholder when the stored address is empty.
class AvatarEditor : public QWidget {
 public:
  AvatarEditor(const auth::User& user, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("avatarEditor"));
    setAccessibleName(QStringLiteral("Photo edit"));
    setFixedSize(S::editorBox, S::editorBox);
    setCursor(Qt::PointingHandCursor);
    // An address that is not http(s) comes back empty too, so it also leads to the upload
    // placeholder.
    const QString url = ProfileScreen::safeImageUrl(user.image);
    if (url.isEmpty()) {
      KDashed::Options o;
      o.width = S::editorDashed;
      o.height = S::editorDashed;
      o.borderRadius = S::editorDashed / 2.0;
      auto* icon = new QLabel;
      icon->setPixmap(ui::icon(QString::fromLatin1(S::uploadAsset), S::uploadIcon, S::uploadIcon));
      icon->setAlignment(Qt::AlignCenter);
      auto* dashed = new KDashed(icon, o, this);
      dashed->setObjectName(QStringLiteral("uploadPlaceholder"));
      // Centres the smaller dashed circle: half of the difference between box and circle is left
      // free on each side.
      dashed->setGeometry((S::editorBox - S::editorDashed) / 2, (S::editorBox - S::editorDashed) / 2, S::editorDashed,
                          S::editorDashed);
    } else {
      // Siblings created later are painted on top, so the order must stay picture, shade, label;
      // otherwise the shade or the picture would cover "EDIT".
      auto* image = new AppImage(url, QStringLiteral("assets/images/ic_avatar.svg"), EImagePlaceholderType::svg, this);
      image->setObjectName(QStringLiteral("picture"));
      image->setGeometry(rect());
      auto* shade = new Shade(this);
      shade->setGeometry(rect());
      auto* edit = plain(QStringLiteral("EDIT"), S::editLabel(), this);
      edit->setObjectName(QStringLiteral("editLabel"));
      edit->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
      // The label ends rowSpacing above the bottom of the box, and its text is aligned to that
      // lower edge, which leaves a gap under "EDIT".
      edit->setGeometry(0, 0, S::editorBox, S::editorBox - S::rowSpacing);
    }
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Releasing outside the box does nothing, so a press can be cancelled by dragging away.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  class Shade : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      // The radius is half the width, 82 for the 164 box: clear in the centre, full shade at the
      // middle of each side. The corners lie beyond the radius and take the outermost colour.
      QRadialGradient g(rect().center(), width() / 2.0);
      g.setColorAt(0, QColor(0, 0, 0, 0));
      g.setColorAt(1, ui::color(S::shade));
      p.fillRect(rect(), g);
    }
  };
  std::function<void()> onTap_;
};

}  // namespace

// The scheme is compared in lower case, but the trimmed address is returned with its own casing,
// since paths may depend on it. A missing image, a blank address or another scheme such as "file:"
// gives an empty string, which the callers treat as "no picture".
QString ProfileScreen::safeImageUrl(const std::optional<auth::Image>& image) {
  if (!image) return {};
  const QString url = image->url.trimmed();
  const QString lower = url.toLower();
  return lower.startsWith(QLatin1String("https://")) || lower.startsWith(QLatin1String("http://")) ? url : QString();
}

ProfileScreen::ProfileScreen(ProfilePorts blocPorts, ProfileScreenPorts ports, QWidget* parent)
    : QWidget(parent), bloc_(new ProfileBloc(std::move(blocPorts), this)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("ProfileScreen"));
  auto* edit = new IconTap(QString::fromLatin1(S::editAsset), QSize(S::editIcon, S::editIcon),
                           QSize(AppHomeStyle::appBarLeading, AppHomeStyle::appBarHeight), AppColors::black);
  edit->setObjectName(QStringLiteral("editProfile"));
  edit->setAccessibleName(QStringLiteral("btnEditProfile"));
  connect(edit, &QAbstractButton::clicked, this, [this] { openEditSheet(); });
  KAppBar::Options bar;
  bar.title = QStringLiteral("MY PROFILE");
  bar.centreTitle = true;
  bar.actions = {edit};
  body_ = buildScrollPage(this, bar, S::pageBackground).column;
  // The stretch stays last in the column; render() inserts the content at index 0, above it, so
  // that short content sits at the top.
  body_->addStretch(1);
  // Listening starts before the load event is added, so the state it leads to is not missed. The
  // direct render() below covers a state that is already there and returns at once while that is
  // still the initial one.
  bloc_->listen(this, [this](const ProfileState&) { render(); });
  bloc_->add(OnLoadProfileEvent{});
  render();
}

ProfileScreen::~ProfileScreen() {
  // The order matters: finishing the layer can run the finished handler from openEditSheet(),
  // which adds an event to the bloc, so the bloc is closed last. The empty closer replaces the
  // registered one, which captures this page and must not outlive it.
  if (layer_) layer_->finish(std::nullopt);
  if (ports_.registerSheet) ports_.registerSheet({});
  bloc_->close();
}

// During a save this runs for the busy state (the sheet's bar turns busy, the page stays), then
// either for the error state (toast, bar usable again, page stays) or for the settled state
// (content rebuilt). A busy or failed state builds the content only if there is none yet.
void ProfileScreen::render() {
  const auto* s = std::get_if<ProfileLoadedState>(&bloc_->state());
  if (sheet_) {
    sheet_->setBusy(s && s->saving);
    if (s && s->errorMessage && ports_.toast) ports_.toast(*s->errorMessage);
  }
  if (!s || s->saving || s->errorMessage) {
    if (!s) return;
    if (content_) return;  // the page keeps what it shows while the sheet saves
  }
  // The content is rebuilt whole rather than updated. Deleting the widget also takes it out of the
  // body's layout, and on the first run the pointer is null, which delete accepts.
  delete content_;
  content_ = new QWidget(body_->parentWidget());
  content_->setObjectName(QStringLiteral("profileContent"));
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const auth::User& u = s->user;
  // Wraps a widget in a padded block with an optional heading and appends it. The line is drawn
  // before a block only if something precedes it, so there is none above the first or below the
  // last. Blocks may be passed in without a parent: setParent() gives them their owner here.
  auto block = [&](const QString& title, QWidget* inside) {
    if (col->count() > 0) col->addWidget(separator(content_));
    auto* b = new QWidget(content_);
    auto* l = new QVBoxLayout(b);
    l->setContentsMargins(S::sidePadding, S::blockPadding, S::sidePadding, S::blockPadding);
    l->setSpacing(S::rowSpacing);
    if (!title.isEmpty()) l->addWidget(heading(title, b));
    inside->setParent(b);
    l->addWidget(inside);
    col->addWidget(b);
  };

  // 1. Name and avatar.
  auto* info = new QWidget;
  info->setObjectName(QStringLiteral("ProfileInfoWidget"));
  auto* row = new QHBoxLayout(info);
  row->setContentsMargins(0, 0, 0, 0);
  auto* name = plain(u.firstName + QLatin1Char(' ') + u.lastName, S::name(), info);
  name->setObjectName(QStringLiteral("fullName"));
  // With no minimum and an ignored width hint, a long name is cut off in the space left over
  // instead of pushing the avatar out of the page.
  name->setMinimumWidth(0);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name, 1);
  AppAvatar::Options ao;
  ao.userId = u.id;
  ao.size = QSize(S::avatar, S::avatar);
  ao.backgroundColor = S::avatarBackground;
  auto* avatar = new AppAvatar(new AppImageInitials(safeImageUrl(u.image), u.firstName, u.lastName,
                                                    u.companyName.value_or(QString()),
                                                    u.firstName.isEmpty() && u.lastName.isEmpty()),
                               ao, info);
  avatar->setObjectName(QStringLiteral("avatar"));
  row->addWidget(avatar);
  block(QString(), info);

  // 2. Direct numbers.
  auto* numbers = new QWidget;
  auto* nl = new QVBoxLayout(numbers);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->setSpacing(S::rowSpacing);
  // Position decides the label: the first number is the main one, the rest are additional. With no
  // numbers the block shows just its heading.
  for (size_t i = 0; i < u.phoneNumbers.size(); ++i)
    nl->addWidget(numberRow(u.phoneNumbers[i].number,
                            i == 0 ? QStringLiteral("Main number") : QStringLiteral("Additional number"), numbers));
  block(QStringLiteral("DIRECT NUMBER"), numbers);

  // 3-5. Locale, extension, e-mail.
  QString country;
  // The tag comes from the port, not from the user in the state; without a port it is empty.
  const QString tag = ports_.sourceLocale ? ports_.sourceLocale() : QString();
  country = utils::PhoneNumberFormatter::getCountryNameFromLocale(tag);
  auto* locale = plain(country, S::body(), nullptr);
  locale->setObjectName(QStringLiteral("locale"));
  block(QStringLiteral("LOCALE"), locale);
  auto* ext = plain(u.extension, S::body(), nullptr);
  ext->setObjectName(QStringLiteral("extension"));
  block(QStringLiteral("EXTENSION"), ext);
  auto* email = new QWidget;
  auto* el = new QHBoxLayout(email);
  el->setContentsMargins(0, 0, 0, 0);
  el->setSpacing(S::rowSpacing);
  auto* icon = new QLabel(email);
  icon->setPixmap(ui::icon(QString::fromLatin1(S::emailAsset), S::editIcon, S::editIcon));
  el->addWidget(icon);
  auto* address = plain(u.email, S::linkText(), email);
  address->setObjectName(QStringLiteral("email"));
  el->addWidget(address, 1);
  block(QStringLiteral("EMAIL"), email);

  // 6. The plan.
  block(QStringLiteral("SUBSCRIPTION DETAILS"),
        new components::SubscriptionDetails(ports_.productName ? ports_.productName() : QString(),
                                            ports_.product ? ports_.product() : std::nullopt));
  body_->insertWidget(0, content_);
}

void ProfileScreen::openEditSheet() {
  // One sheet at a time, and none before a user is loaded, since the sheet fills its fields from
  // that user once, in its constructor.
  if (layer_ || !std::holds_alternative<ProfileLoadedState>(bloc_->state())) return;
  auto* sheet = new EditProfileWidget(bloc_, ports_, [this] { closeEditSheet(); });
  DialogLayer::Options o;
  o.kind = QStringLiteral("sheet");
  o.placement = DialogLayer::Placement::Bottom;
  o.barrier = AppColors::barrier;
  o.sideMargin = 0;
  o.slideMs = AppTimes::sheetSlide;
  // At 93 % a window 800 high gives 744. The fixed height set below also becomes the sheet's
  // maximumHeight(), which its sizeHint() reports, so the sheet keeps this height whatever it
  // holds.
  o.maxHeight = qRound(window()->height() * S::sheetFraction);
  sheet->setFixedHeight(o.maxHeight);
  auto* layer = new DialogLayer(sheet, o);
  layer->setObjectName(QStringLiteral("profileSheet"));
  if (RootHost* host = RootHost::of(this)) host->pushLayer(layer);
  else layer->setParent(window());
  layer_ = layer;
  sheet_ = sheet;
  if (ports_.registerSheet) ports_.registerSheet([this] { closeEditSheet(); });
  // Every way of closing ends here. Clearing both pointers matters beyond tidiness:
  // openEditSheet() refuses to open while layer_ is set, and render() would go on addressing the
  // old sheet.
  connect(layer, &DialogLayer::finished, this, [this](const std::optional<QVariant>& result) {
    if (ports_.registerSheet) ports_.registerSheet({});
    // Closed without a save: the picture and locale picked in it are dropped.
    if (!result) bloc_->add(OnDiscardProfileChangesEvent{});
    layer_.clear();
    sheet_.clear();
  });
  // Without a root host the layer was only given the window as parent, and a child added to a
  // visible window stays hidden until it is shown.
  if (!RootHost::of(this)) layer->show();
}

void ProfileScreen::closeEditSheet() {
  // Finishing with no result marks the close as "not saved", so the picks are discarded, except
  // during a running save, when the bloc ignores the discard. Does nothing if no sheet is open.
  if (layer_) layer_->finish(std::nullopt);
}

EditProfileWidget::EditProfileWidget(ProfileBloc* bloc, ProfileScreenPorts ports, std::function<void()> close,
                                     QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(std::move(ports)), close_(std::move(close)) {
  setObjectName(QStringLiteral("EditProfileWidget"));
  fillBackground(this, S::pageBackground);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // Needs column_, which it inserts the bar into, so it comes after the layout is made. The scroll
  // area is added later and lands below the bar.
  buildBar();
  const auth::User user = bloc_ && bloc_->user() ? *bloc_->user() : auth::User{};
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget(scroll);
  fillBackground(inner, S::pageBackground);
  auto* l = new QVBoxLayout(inner);
  l->setContentsMargins(S::sidePadding, S::blockPadding, S::sidePadding, S::blockPadding);
  l->setSpacing(S::blockPadding);
  editor_ = new AvatarEditor(user, [this] {
    if (ports_.track) ports_.track(QStringLiteral("Click OnEditProfileAvatar"));
    if (ports_.pickImage)
      ports_.pickImage(this, [bloc = bloc_](const QString& path) {
        if (bloc) bloc->add(OnProfileImageChangedEvent{path});
      });
  }, inner);
  l->addWidget(editor_, 0, Qt::AlignHCenter);
  BaseInput::Options fo;
  fo.hint = QStringLiteral("First name");
  auto* first = AppInput::general(true, fo);
  first->setParent(inner);
  first->controller()->setText(user.firstName);
  // Null if the input's field is not a QLineEdit; save() checks for that before reading the text.
  first_ = qobject_cast<QLineEdit*>(first->field());
  first->field()->setAccessibleName(QStringLiteral("First name input"));
  l->addWidget(first);
  BaseInput::Options lo;
  lo.hint = QStringLiteral("Last name");
  auto* last = AppInput::general(true, lo);
  last->setParent(inner);
  last->controller()->setText(user.lastName);
  last_ = qobject_cast<QLineEdit*>(last->field());
  last->field()->setAccessibleName(QStringLiteral("Last name input"));
  l->addWidget(last);
  l->addWidget(heading(QStringLiteral("LOCALE"), inner));
  // Stays unset when the user has no settings, which keeps "nothing stored" apart from a stored
  // empty tag.
  std::optional<QString> stored;
  if (user.userSettings) stored = user.userSettings->locale;
  auto* picker = new components::CountryDropdown(stored, [bloc = bloc_](const QString& key) {
    if (bloc) bloc->add(OnLocaleChangedEvent{key});
  }, inner);
  l->addWidget(picker);
  l->addStretch(1);
  scroll->setWidget(inner);
  column_->addWidget(scroll, 1);
}

// Runs once from the constructor and again at each change of busy_, putting a new bar with the
// current flag in the place of the old one. The fields below are not touched, so typed text
// survives.
void EditProfileWidget::buildBar() {
  AppbarNavigateModal::Options o;
  o.title = QStringLiteral("EDIT PROFILE");
  o.action = [this] { save(); };
  o.actionLabel = QStringLiteral("Save");
  o.busy = busy_;
  auto* bar = new AppbarNavigateModal(o, this);
  // The bar's back button closes the sheet, not the page under it.
  if (auto* back = bar->findChild<QAbstractButton*>(QStringLiteral("back"))) {
    // Null for receiver and slot drops all connections of the clicked signal, including the one
    // the bar made itself; without this its own action would run along with close_.
    QObject::disconnect(back, &QAbstractButton::clicked, nullptr, nullptr);
    connect(back, &QAbstractButton::clicked, this, [this] {
      if (close_) close_();
    });
  }
  if (bar_) {
    column_->replaceWidget(bar_, bar);
    // save() gets here from the old bar's own Save action, so deleting the bar at once would
    // destroy it while its handler is still running. It is hidden because it remains a child of
    // the sheet until the event loop removes it.
    bar_->deleteLater();
    bar_->hide();
  } else {
    column_->insertWidget(0, bar);
  }
  bar_ = bar;
}

void EditProfileWidget::setBusy(bool busy) {
  // render() calls this for every state, so the early return avoids building a new bar when
  // nothing changed, as with the busy state that follows save().
  if (busy == busy_) return;
  busy_ = busy;
  buildBar();
}

void EditProfileWidget::save() {
  if (busy_ || !bloc_) return;
  if (ports_.track) ports_.track(QStringLiteral("Click OnSaveProfile"));
  // Set before the event is added, so a second click is stopped by the check above without waiting
  // for the bloc's busy state. The flag is cleared by render() when a state that is not saving
  // arrives.
  setBusy(true);
  bloc_->add(OnSaveProfileEvent{first_ ? first_->text() : QString(), last_ ? last_->text() : QString()});
}

}  // namespace profile
