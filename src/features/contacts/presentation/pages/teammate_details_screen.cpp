/*
 * Shows one colleague's record and turns presses into calls. The detail bloc holds the record, and
 * its states rebuild the body through render. The teammate bloc, when there is one, is watched for
 * a changed record with the same id, which is fed into the detail bloc and so reaches the view by
 * the same path. The Call button and the number rows meet in call, which builds the participant
 * and hands it to the ports. The blocs and the presence source are not owned here.
 */
#include "features/contacts/presentation/pages/teammate_details_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/teammate_info_block.h"
#include "loggers/app_logger.h"
#include "models/participant.h"
#include "resources/teammate_style.h"
#include "utils/phone_number_formatter.h"
#include "widgets/labels.h"

namespace contacts {

namespace {

const QString kCallIcon = QStringLiteral("assets/images/call24.svg");
const QString kLinkCallIcon = QStringLiteral("assets/images/ic_call32.svg");
const QString kEmailIcon = QStringLiteral("assets/images/email.svg");

// Treats an empty string like a missing value, so the record's blank fields get no section of
// their own.
bool filled(const std::optional<QString>& s) { return s && !s->isEmpty(); }

QLabel* plain(const QString& text, const AppTextStyle& style, QWidget* parent) {
  QLabel* l = ui::styledLabel(text, style, parent);
  l->setTextFormat(Qt::PlainText);  // names and numbers come from the network
  return l;
}

// A number of the colleague: the number over its label; a tap calls it.
class NumberRow : public QWidget {
 public:
  NumberRow(const QString& number, const QString& label, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("teammateNumberRow"));
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, AppTeammateStyle::numberRowVertical, 0, AppTeammateStyle::numberRowVertical);
    column->setSpacing(0);
    column->addWidget(plain(number, AppTeammateText::number(), this));
    column->addWidget(plain(label, AppTeammateText::numberLabel(), this));
    // Gives the row its resting colour from the start, as the colours are chosen in setHighlight
    // alone.
    setHighlight(false);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) setHighlight(true);
  }
  // A tap counts if the left button is released inside the row, so the user can still back out by
  // dragging away. The highlight goes first, because the tap may lead to another page.
  void mouseReleaseEvent(QMouseEvent* e) override {
    setHighlight(false);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  void setHighlight(bool on) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::color(on ? AppTeammateStyle::numberHighlight : AppTeammateStyle::background));
    setPalette(pal);
  }
  std::function<void()> onTap_;
};

}  // namespace

// Tries the extension, then the direct number, then the first of the listed numbers. With
// extension 204 and a direct number it returns 204; with an empty extension it returns the direct
// number. No result means there is nothing to dial.
std::optional<QString> TeammateDetailsScreen::callNumber(const entities::Teammate& t) {
  // An empty extension counts as none: it would dial nothing.
  if (filled(t.extension)) return *t.extension;
  if (t.defaultPhoneNumber && !t.defaultPhoneNumber->number.isEmpty()) return t.defaultPhoneNumber->number;
  if (t.phoneNumbers && !t.phoneNumbers->empty()) return t.phoneNumbers->front().number;
  return std::nullopt;
}

// teammates may be null: the page then still shows the colleague but neither asks for the presence
// nor follows changes in the list.
TeammateDetailsScreen::TeammateDetailsScreen(TeammateDetailBloc& detail, TeammateBloc* teammates,
                                             PresenceSource* presence, TeammateDetailsPorts ports, QWidget* parent)
    : QWidget(parent), detail_(detail), teammates_(teammates), presence_(presence), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("teammateDetailsScreen"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("COLLEAGUE DETAILS");
  bar.centreTitle = false;
  bar.backAction = [this] {
    if (ports_.back) ports_.back();
  };
  const ScrollPage page = buildScrollPage(this, bar, AppTeammateStyle::background,
                                          QMargins(AppTeammateStyle::sideMargin, 0, AppTeammateStyle::sideMargin, 0));
  // Needed before the first render, which puts the body into this column.
  column_ = page.column;
  detail_.listen(this, [this](const TeammateDetailState& s) { render(s); });
  render(detail_.state());
  // The colleague's presence now; it reaches the dot through the presence source.
  if (teammates_ && detail_.state().isLoaded()) teammates_->add(TeammatePresenceRequest{{*detail_.state().teammate}});
  // A changed record of the colleague in the list (a new presence status) replaces the one shown.
  if (teammates_)
    teammates_->listen(this, [this](const TeammateState& s) {
      // Both sides must be loaded before they are compared, since the detail state's teammate is
      // read through its pointer or optional just below.
      if (!s.isLoaded() || !detail_.state().isLoaded()) return;
      const entities::Teammate& shown = *detail_.state().teammate;
      for (const entities::Teammate& t : s.teammates) {
        if (t.id != shown.id) continue;
        // An equal record is not sent on, which spares a rebuild of the body when the list changes
        // for someone else. shown refers into the detail state, which this event may replace, so
        // the function returns without using it again.
        if (!(t == shown)) detail_.add(TeammateDetailLoadedEvent{t});
        return;
      }
    });
}

// The participant is built before either port runs. If that throws, the error is logged, no call
// is made and the user stays on this page. The keypad opens after the call has been handed over.
void TeammateDetailsScreen::call(const QString& number) {
  if (!detail_.state().isLoaded()) return;
  try {
    const Json participant = models::Participant::makeCallParticipant(*detail_.state().teammate, number);
    if (ports_.makeCall) ports_.makeCall(participant);
    if (ports_.navigateToKeypad) ports_.navigateToKeypad();
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("TeammateDetailsScreen: no call: ") + QString::fromUtf8(e.what()));
  }
}

// The Call button does nothing on the user's own record, which render marks in own_, nor when
// callNumber finds no number.
void TeammateDetailsScreen::pressCall() {
  if (own_ || !detail_.state().isLoaded()) return;
  if (const auto number = callNumber(*detail_.state().teammate)) call(*number);
}

// The row shows the formatted number but calls with the number as stored. The lambda keeps its own
// copy because n belongs to the caller.
QWidget* TeammateDetailsScreen::numberRow(const entities::TeammatePhoneNumber& n, bool main, QWidget* parent) {
  const QString number = n.number;
  return new NumberRow(utils::PhoneNumberFormatter::formatPhoneNumber(number),
                       main ? QStringLiteral("Main number") : QStringLiteral("Additional number"),
                       [this, number] { call(number); }, parent);
}

void TeammateDetailsScreen::render(const TeammateDetailState& s) {
  // The call button is a child of the old body, so both pointers are cleared together; while the
  // record is loading, callButton_ stays null. The body is deleted later because a press inside it
  // may have led to this render.
  if (body_) {
    column_->removeWidget(body_);
    body_->deleteLater();
    body_ = nullptr;
    callButton_ = nullptr;
  }
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("teammateDetailsBody"));
  auto* c = new QVBoxLayout(body_);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(0);
  column_->addWidget(body_);
  if (!s.isLoaded()) {
    c->addStretch(1);
    c->addWidget(new LoaderSpinner(body_), 0, Qt::AlignCenter);
    c->addStretch(1);
    return;
  }
  const entities::Teammate& t = *s.teammate;
  // Without a port or a signed-in user there is no id to compare, and the record counts as someone
  // else's.
  const std::optional<QString> me = ports_.signedInUserId ? ports_.signedInUserId() : std::nullopt;
  own_ = me && *me == t.id;

  c->addWidget(new TeammateInfoBlock(t, presence_, body_));
  if (filled(t.role)) {
    c->addSpacing(AppTeammateStyle::roleGap);
    QLabel* role = plain(*t.role, AppTeammateText::role(), body_);
    role->setObjectName(QStringLiteral("teammateRole"));
    c->addWidget(role);
  }
  c->addSpacing(AppTeammateStyle::callButtonGap);
  // On the user's own record the button keeps its place and just the icon's colour differs; the
  // press itself is turned down in pressCall.
  auto* icon = new QLabel;
  icon->setPixmap(ui::icon(kCallIcon, AppTeammateStyle::callIcon, AppTeammateStyle::callIcon,
                           own_ ? AppTeammateStyle::callIconOwn : AppTeammateStyle::callIconActive, devicePixelRatioF()));
  AppButton::SecondaryOptions o;
  o.child = icon;
  o.customPaddings = QMargins(AppTeammateStyle::callIconSide, AppTeammateStyle::callIconVertical,
                              AppTeammateStyle::callIconSide, AppTeammateStyle::callIconVertical);
  o.semanticsLabel = QStringLiteral("Call button");
  callButton_ = AppButton::secondary([this] { pressCall(); }, QString(), o);
  callButton_->setParent(body_);
  callButton_->setObjectName(QStringLiteral("teammateCallButton"));
  callButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  c->addWidget(callButton_);
  c->addWidget(teammateSeparator(body_));

  if (t.phoneNumbers && !t.phoneNumbers->empty()) {
    // Copied because the builder's lambda holds on to the numbers, while t belongs to the state.
    // The first one is labelled as the main number: three numbers give one "Main number" and two
    // "Additional number" rows.
    const std::vector<entities::TeammatePhoneNumber> numbers = *t.phoneNumbers;
    c->addWidget(new TeammateListBuilder(
        QStringLiteral("NUMBERS"), int(numbers.size()),
        [this, numbers](QWidget* parent, int i) { return numberRow(numbers[size_t(i)], i == 0, parent); }, body_));
  }
  // Adds a title and its link straight to the body's column, so the order of the calls below is
  // the order on the page.
  auto section = [&](const QString& title, const QString& value, const QString& iconAsset, const char* name) {
    c->addWidget(plain(title, AppTeammateText::sectionTitle(), body_));
    c->addSpacing(AppTeammateStyle::sectionTitleGap);
    auto* link = new LinkItem(value, iconAsset, body_);
    link->setObjectName(QString::fromLatin1(name));
    c->addWidget(link);
  };
  // The direct number is formatted for reading, while the extension and the email further down are
  // shown as stored.
  if (t.defaultPhoneNumber && !t.defaultPhoneNumber->number.isEmpty()) {
    section(QStringLiteral("DIRECT NUMBER"), utils::PhoneNumberFormatter::formatPhoneNumber(t.defaultPhoneNumber->number),
            kLinkCallIcon, "teammateDirectNumber");
    c->addWidget(teammateSeparator(body_));
  }
  if (filled(t.extension)) section(QStringLiteral("EXTENSION"), *t.extension, kLinkCallIcon, "teammateExtension");
  c->addWidget(teammateSeparator(body_));
  if (filled(t.email)) section(QStringLiteral("EMAIL"), *t.email, kEmailIcon, "teammateEmail");
  // Keeps the sections at the top when the page is taller than its content.
  c->addStretch(1);
}

}  // namespace contacts
