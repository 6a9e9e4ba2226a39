/*
 * Shows which number outgoing calls present and lets the user pick another from a sheet. The line
 * and the sheet both listen to the same UserPhoneNumbersBloc and redraw from its states. Opening
 * the sheet asks for a fresh list, and picking a row requests the change through the ports and
 * closes the sheet. The new default is not drawn at that point: it comes back as a later state, on
 * which the line refreshes and shows success or failure.
 */
#include "features/dial/presentation/widgets/caller_id/caller_id_line.h"

#include "bloc/user_bloc.h"
#include "components/app_button_loader.h"
#include "components/dialog_layer.h"
#include "components/sheet_layer.h"
#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/root_host.h"
#include "components/style.h"
#include "components/success_overlay.h"
#include "segment_events/analytics_service.h"
#include "utils/locale_util.h"
#include "utils/phone_number_formatter.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <exception>

namespace dial {

using bloc::UserPhoneNumbersState;
using Kind = UserPhoneNumbersState::Kind;

namespace {

QLabel* plainLabel(const QString& text, const AppTextStyle& style, QWidget* parent) {
  auto* label = ui::styledLabel(text, style, parent);
  // Names and numbers come from the network: never read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The formatter is a parameter because the line uses formatPhoneNumber and the sheet's rows use
// formatStaticPhoneNumber. An empty number skips it and stays empty.
QString formatted(const QString& number, QString (*format)(const QString&)) {
  if (number.isEmpty()) return {};
  try {
    return format(number);
  } catch (const std::exception&) {
    return number;  // no user's country to format it by
  }
}

}  // namespace

// Each port looks up the UserBloc when it is called, not here, so the ports can be made before
// that bloc exists. While there is none, a request is dropped silently.
CallerIdPorts CallerIdPorts::program() {
  CallerIdPorts p;
  p.fetchNumbers = [] {
    if (auto* user = bloc::UserBloc::instance()) user->add(bloc::OnFetchUsersPhoneNumbersEvent{});
  };
  p.updateDefault = [](const entities::PhoneNumber& number) {
    if (auto* user = bloc::UserBloc::instance()) user->add(bloc::OnUpdateDefaultPhoneNumberEvent{number});
  };
  p.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  return p;
}

// Chooses the texts in order of preference: the default number of the state, then the caller ID
// stored with the current user, then nothing.
CallerIdContent callerIdContent(const UserPhoneNumbersState& state, const std::optional<auth::User>& currentUser) {
  CallerIdContent c;
  // Both parts are needed. A loaded state without a default falls back to the user, and so does an
  // error state, whatever default it may hold.
  const bool fromState = (state.kind == Kind::UserPhoneNumbersLoading || state.kind == Kind::UserPhoneNumbersLoaded ||
                          state.kind == Kind::DefaultPhoneNumberUpdated) &&
                         state.defaultPhoneNumber.has_value();
  if (fromState) {
    c.number = state.defaultPhoneNumber->number;
    c.name = state.defaultPhoneNumber->name;
  } else if (currentUser) {
    const QString fallback = currentUser->defaultOutboundCallerId.value_or(QString());
    const auto& d = currentUser->defaultPhoneNumber;
    // The name and the number have separate sources here: the name comes from the user's default
    // phone number if it has a non-empty one, while the number is the outbound caller ID in either
    // case.
    c.name = d && d->name && !d->name->isEmpty() ? *d->name : fallback;
    c.number = fallback;
  }
  // A nameless number fills both lines. With neither a name nor a number, both stay empty.
  if (c.name.isEmpty()) c.name = c.number;
  return c;
}

// Turns "TOLL_FREE" into "TollFree". Empty parts are skipped, so "a__b" gives "AB". A missing type
// gives an empty string, on which the row hides its chip.
QString pascalCase(const std::optional<QString>& ownershipType) {
  if (!ownershipType) return {};
  QString out;
  for (const QString& word : ownershipType->split(QLatin1Char('_'), Qt::SkipEmptyParts))
    out += word.left(1).toUpper() + word.mid(1).toLower();
  return out;
}

// Yields a region only if a flag can be drawn for it. A number the formatter rejects, one without
// a locale, an empty region and a region without an SVG in the resources all end as nullopt.
std::optional<QString> flagRegion(const QString& number) {
  std::optional<QString> locale;
  try {
    locale = utils::PhoneNumberFormatter::getLocale(number);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!locale) return std::nullopt;
  const QString region = utils::processLocale(locale->toLower());
  if (region.isEmpty()) return std::nullopt;
  if (!QFile::exists(QStringLiteral(":/flags/%1.svg").arg(region))) return std::nullopt;
  return region;
}

// Returns a null pixmap when there is no usable flag, so callers have to test isNull().
QPixmap roundFlag(const QString& number, int size) {
  const auto region = flagRegion(number);
  if (!region) return {};
  QSvgRenderer svg(QStringLiteral(":/flags/%1.svg").arg(*region));
  if (!svg.isValid()) return {};
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // Half the size is the largest radius that makes sense: at a size of 20, a flagRadius of 12
  // would be cut to 10, a full circle.
  const double r = std::min<double>(AppDialStyle::flagRadius, size / 2.0);
  clip.addRoundedRect(QRectF(0, 0, size, size), r, r);
  p.setClipPath(clip);
  svg.render(&p, QRectF(0, 0, size, size));
  return pm;
}

// ---- The line.

CallerIdLine::CallerIdLine(bloc::UserPhoneNumbersBloc& numbers, std::optional<auth::User> currentUser,
                           CallerIdPorts ports, QWidget* parent)
    : QWidget(parent), numbers_(numbers), currentUser_(std::move(currentUser)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("CallerIdLine"));
  setAccessibleName(QStringLiteral("Caller ID button"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(AppDialStyle::callerIdHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(AppDialStyle::callerIdSide, 0, AppDialStyle::callerIdSide, 0);
  row->setSpacing(AppDialStyle::callerIdGap);
  row->addStretch(1);
  row->addWidget(plainLabel(QStringLiteral("Caller ID:"), AppDialText::callerIdLabel(), this));
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  name_ = plainLabel({}, AppDialText::callerIdName(), this);
  name_->setObjectName(QStringLiteral("callerIdName"));
  number_ = plainLabel({}, AppDialText::callerIdNumber(), this);
  number_->setObjectName(QStringLiteral("callerIdNumber"));
  column->addWidget(name_);
  column->addWidget(number_);
  row->addLayout(column);
  auto* arrow = new QLabel(this);
  const int a = AppDialStyle::downArrowIcon;
  arrow->setPixmap(ui::icon(QStringLiteral("assets/images/ic_down_arrow.svg"), a, a));
  row->addWidget(arrow);
  row->addStretch(1);
  // Listening covers later states; the refresh() below draws the present one.
  numbers_.listen(this, [this](const UserPhoneNumbersState& s) { onState(s); });
  refresh();
}

// Recomputes everything from the bloc's current state rather than patching the old texts. The user
// is the one given at construction, so a later change to the user's data shows only if it arrives
// through a state.
void CallerIdLine::refresh() {
  content_ = callerIdContent(numbers_.state(), currentUser_);
  name_->setText(content_.name);
  number_->setText(formatted(content_.number, &utils::PhoneNumberFormatter::formatPhoneNumber));
}

// Refreshes first, so the texts are already up to date when the overlay appears. The failure case
// is recognised by the wording of the message, one text exactly and one by its beginning; if the
// sender changes that wording, the overlay no longer appears.
void CallerIdLine::onState(const UserPhoneNumbersState& state) {
  refresh();
  if (state.kind == Kind::DefaultPhoneNumberUpdated) {
    SuccessOverlay::showSuccess(this);
  } else if (state.kind == Kind::UserPhoneNumbersError) {
    // Only a failed change of the default is the user's news; a refresh that
    // finds no numbers shows in the sheet instead.
    if (state.message == QLatin1String("Failed to update default phone number") ||
        state.message.startsWith(QLatin1String("Error updating default phone number")))
      SuccessOverlay::showFailure(this);
  }
}

void CallerIdLine::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

// Opens the sheet over the root host. The numbers are requested before the host is looked up, so
// without a host they are still fetched although no sheet opens.
void CallerIdLine::open() {
  if (ports_.fetchNumbers) ports_.fetchNumbers();
  RootHost* host = RootHost::of(this);
  if (!host) return;
  // The callbacks live in the sheet and may outlast the line, so they hold a QPointer and do
  // nothing once the line is gone.
  QPointer<CallerIdLine> self(this);
  // Reads sheet_ through self only when it runs, which is why it can be handed to the content
  // before the layer below exists.
  auto close = [self] {
    if (self && self->sheet_) self->sheet_->finish(std::nullopt);
  };
  auto* content = new PhoneNumberSelector(
      numbers_,
      [self, close](const entities::PhoneNumber& number) {
        if (!self) return;
        if (self->ports_.track) self->ports_.track(QStringLiteral("Set Outbound Identity"));
        if (self->ports_.updateDefault) self->ports_.updateDefault(number);
        close();
      },
      close);
  // The height limit follows the window's height at this moment and is cut to whole pixels: 805 at
  // a fraction of 0.9 would give 724.
  sheet_ = new DialogLayer(content, sheetLayerOptions(int(window()->height() * AppDialStyle::sheetMaxFraction)));
  host->pushLayer(sheet_);
}

// ---- The sheet.

namespace {

// One line of the sheet: flag, name over number, ownership chip and check mark. It keeps no
// number; the tap callback already carries the one to pick.
class NumberRow : public QWidget {
 public:
  NumberRow(const entities::PhoneNumber& number, bool isDefault, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("numberRow"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(AppDialStyle::sheetRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* avatar = new QLabel(this);
    avatar->setObjectName(QStringLiteral("flag"));
    // The fixed size holds the place of a missing flag, so the texts of all rows start at the same
    // x.
    avatar->setFixedSize(AppDialStyle::flag, AppDialStyle::flag);
    const QPixmap flag = roundFlag(number.number, AppDialStyle::flag);
    if (!flag.isNull()) avatar->setPixmap(flag);
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = plainLabel(number.name, AppDialText::rowTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    auto* subtitle = plainLabel(formatted(number.number, &utils::PhoneNumberFormatter::formatStaticPhoneNumber),
                                AppDialText::rowSubtitle(), this);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    auto* trailing = new QWidget(this);
    // A fixed width for chip and check together keeps the text column equally wide in rows with
    // and without a chip.
    trailing->setFixedWidth(AppDialStyle::sheetTrailing);
    auto* t = new QHBoxLayout(trailing);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(6);
    t->addStretch(1);
    auto* chip = plainLabel(pascalCase(number.ownershipType), AppDialText::chip(), trailing);
    chip->setObjectName(QStringLiteral("chip"));
    chip->setContentsMargins(AppDialStyle::chipPaddingSide, AppDialStyle::chipPaddingVertical,
                             AppDialStyle::chipPaddingSide, AppDialStyle::chipPaddingVertical);
    chip->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                            .arg(ui::color(AppDialStyle::chipFill).name())
                            .arg(AppDialStyle::chipRadius));
    chip->setVisible(!chip->text().isEmpty());
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    t->addWidget(chip, 0, Qt::AlignVCenter);
    auto* check = new QLabel(trailing);
    check->setObjectName(isDefault ? QStringLiteral("check") : QStringLiteral("blank"));
    // The label without a check mark is as wide as the one with it, so the chips line up.
    check->setFixedWidth(AppDialStyle::checkBlank);
    if (isDefault) {
      const int c = AppDialStyle::checkIcon;
      check->setPixmap(ui::icon(QStringLiteral("assets/images/ic_check.svg"), c, c));
    }
    t->addWidget(check);
    row->addWidget(trailing);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// Builds the fixed frame of the sheet once: title, spinner, close icon, divider and an empty list.
// Whatever depends on the state is left to rebuild().
PhoneNumberSelector::PhoneNumberSelector(bloc::UserPhoneNumbersBloc& numbers,
                                         std::function<void(const entities::PhoneNumber&)> onPick,
                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
  setObjectName(QStringLiteral("PhoneNumberSelector"));
  auto* column = new QVBoxLayout(this);
  const int m = AppDialStyle::sheetMargin;
  column->setContentsMargins(m, m, m, m);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* title = ui::styledLabel(QStringLiteral("SELECT YOUR NUMBER"), AppDialText::sheetTitle(), this);
  title->setObjectName(QStringLiteral("title"));
  header->addWidget(title);
  spinner_ = new AppButtonLoader(AppDialStyle::sheetSpinner, AppColors::purple, AppSizes::loaderStroke, this);
  spinner_->setObjectName(QStringLiteral("spinner"));
  header->addWidget(spinner_);
  header->addStretch(1);
  const int c = AppDialStyle::sheetCloseIcon;
  auto* close = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(c, c), QSize(c + 8, c + 8),
                            AppColors::black, this);
  close->setObjectName(QStringLiteral("closeIcon"));
  connect(close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
    if (onClose) onClose();
  });
  header->addWidget(close);
  column->addLayout(header);
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::color(AppColors::separator).name()));
  column->addWidget(divider);
  list_ = new QWidget(this);
  list_->setObjectName(QStringLiteral("list"));
  new QVBoxLayout(list_);
  list_->layout()->setContentsMargins(0, 0, 0, 0);
  list_->layout()->setSpacing(0);
  column->addWidget(list_, 1);
  // The subscription brings later states, and the call below fills the list from the present one,
  // so the sheet does not open blank while numbers are already known.
  numbers.listen(this, [this](const UserPhoneNumbersState& s) { rebuild(s); });
  rebuild(numbers.state());
}

// isHidden() tells only whether the spinner itself was hidden. isVisible() would also be false
// while the sheet around it is not on screen.
bool PhoneNumberSelector::isSpinning() const { return !spinner_->isHidden(); }
int PhoneNumberSelector::rowCount() const { return rows_; }

// Throws away all rows and builds them again for each state. While loading, the numbers the state
// already holds stay listed beside the spinner. The empty text appears only for the other kinds; a
// loaded state with no numbers gives zero rows and no text.
void PhoneNumberSelector::rebuild(const UserPhoneNumbersState& state) {
  spinner_->setVisible(state.kind == Kind::UserPhoneNumbersLoading);
  auto* layout = static_cast<QVBoxLayout*>(list_->layout());
  ui::clearLayout(layout);
  rows_ = 0;
  const bool listed = state.kind == Kind::UserPhoneNumbersLoading || state.kind == Kind::UserPhoneNumbersLoaded ||
                      state.kind == Kind::DefaultPhoneNumberUpdated;
  if (!listed) {
    auto* empty = ui::styledLabel(QStringLiteral("No phone numbers available"), AppDialText::emptyList(), list_);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty, 1);
    return;
  }
  for (const entities::PhoneNumber& n : state.phoneNumbers) {
    // Compares the number strings alone, so entries sharing the default's number are all checked,
    // and without a default none is.
    const bool isDefault = state.defaultPhoneNumber && state.defaultPhoneNumber->number == n.number;
    // The lambda copies n, because the state it refers to may be gone by the time the row is
    // tapped.
    layout->addWidget(new NumberRow(n, isDefault, [this, n] {
      if (onPick_) onPick_(n);
    }, list_));
    ++rows_;
  }
  // Takes up the spare height below, so a short list stays at the top instead of spreading out.
  layout->addStretch(1);
}

void PhoneNumberSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = AppDialStyle::sheetRadius;
  QPainterPath path;
  // Extends the shape below the widget by one radius so that only the top corners look round: at a
  // height of 400 and a radius of 20 the lower curves lie between 400 and 420, out of sight.
  path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
  p.fillPath(path, ui::color(AppColors::white));
}

}  // namespace dial
