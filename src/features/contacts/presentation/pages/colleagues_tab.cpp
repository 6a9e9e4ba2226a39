/*
 * Turns the colleague list's state into one of four stacked pages and taps on its rows into a call
 * or a details page. A state from the bloc reaches render, which picks the page and, when there
 * are colleagues, refills the row model. The model keeps a sorted copy and answers by role; the
 * delegate paints from those answers alone, and its callRect serves both the drawing and the hit
 * test. The list view does not handle taps itself: an event filter on its viewport sorts them into
 * tapRow and tapCall and adds up wheel pulls. Commands leave through send, which tells the port
 * before the bloc.
 */
#include "features/contacts/presentation/pages/colleagues_tab.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/widgets/colleague_pictures.h"
#include "features/dial/presentation/widgets/add_to_call/colleague_tab.h"
#include "loggers/log_output.h"
#include "models/participant.h"
#include "resources/contacts_style.h"
#include "resources/teammate_style.h"
#include "widgets/labels.h"

namespace contacts {

namespace S = AppContactsStyle;
using entities::Teammate;
using K = TeammateState::Kind;

// Lower-cases the whole name first, then raises the first letter, so "ADMIN" and "admin" both give
// "Admin". An empty name stays empty, and the row then drops its second line.
QString colleagueRoleLine(const std::optional<QString>& role) {
  const QString r = dial::colleagueRoleName(role).toLower();
  if (r.isEmpty()) return r;
  return r.left(1).toUpper() + r.mid(1);
}

namespace {

// An extension of blanks alone counts as none, so such a colleague gets no call icon and tapCall
// places no call.
bool hasExtension(const Teammate& t) { return t.extension && !t.extension->trimmed().isEmpty(); }

QString joinedName(const Teammate& t) { return t.firstName.value_or(QString()) + u' ' + t.lastName.value_or(QString()); }

// initialUtil: the first letters of the first and last name, each when present.
QString initialsOf(const Teammate& t) {
  // Both names are trimmed and tested before their first character is read, since at(0) needs a
  // non-empty string. " anna" and "berg" give "AB"; "anna" without a last name gives "A"; no names
  // at all give an empty text and a bare avatar circle.
  QString out;
  const QString first = t.firstName.value_or(QString()).trimmed();
  const QString last = t.lastName.value_or(QString()).trimmed();
  if (!first.isEmpty()) out += first.at(0);
  if (!last.isEmpty()) out += last.at(0);
  return out.toUpper();
}

Argb dotColor(entities::TeammatePresenceStatus s) {
  switch (s) {
    case entities::TeammatePresenceStatus::AVAILABLE: return AppTeammateStyle::dotAvailable;
    case entities::TeammatePresenceStatus::BUSY: return AppTeammateStyle::dotBusy;
    // Covers the remaining statuses as well as a number that matches none, because paint casts a
    // plain int from the model back to the enumeration.
    default: return AppTeammateStyle::dotOffline;
  }
}

QWidget* spinnerPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* l = new QVBoxLayout(page);
  l->addStretch(1);
  l->addWidget(new LoaderSpinner(page), 0, Qt::AlignHCenter);
  l->addStretch(1);
  return page;
}

}  // namespace

// ---- model

ColleagueRowsModel::ColleagueRowsModel(QObject* parent)
    : QAbstractListModel(parent), pictures_(new ColleaguePictures(this)) {
  // The model is handed out before its pictures are in; this connection is what later turns the
  // initials of a row into its picture.
  connect(pictures_, &ColleaguePictures::arrived, this, &ColleagueRowsModel::onPicture);
}

// Replaces all rows between the begin and end calls, so the view drops its old indexes before it
// reads new ones. The own id is swapped in the same step because the call icon of each row depends
// on it.
void ColleagueRowsModel::reset(const std::vector<Teammate>& teammates, const QString& ownId) {
  beginResetModel();
  rows_ = dial::sortedColleagues(teammates);
  ownId_ = ownId;
  endResetModel();
}

int ColleagueRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// Bounds-checked access that gives null for a row outside the list. The pointer leads into rows_,
// so it holds only until the next reset.
const Teammate* ColleagueRowsModel::colleague(int row) const {
  return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

QVariant ColleagueRowsModel::data(const QModelIndex& index, int role) const {
  const Teammate* t = colleague(index.row());
  if (!t) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return joinedName(*t);
    case RoleLineRole:
      return colleagueRoleLine(t->role);
    case InitialsRole:
      return initialsOf(*t);
    case HasCallRole:
      // The call icon needs an extension and must not stand on the user's own row. With an empty
      // own id nobody can be recognised as the user, so everyone with an extension gets the icon.
      return hasExtension(*t) && (ownId_.isEmpty() || t->id != ownId_);
    case PresenceRole:
      return int(t->presenceStatus);
    case PictureRole: {
      // The colleague's picture, as on their details screen; the initials until it is in.
      if (auto image = pictures_->picture(t->imageUrl)) return *image;
      // An empty variant reads back as a null QImage in the delegate, which then paints the
      // initials.
      return {};
    }
    case Qt::AccessibleTextRole:
      return QStringLiteral("Colleague list item ") + t->id;
    default:
      return {};
  }
}

void ColleagueRowsModel::onPicture(const QString& url) {
  // Several rows may carry the same picture address, so the loop goes on after a match. Naming
  // only PictureRole tells the view that texts and order are unchanged.
  for (int i = 0; i < int(rows_.size()); ++i)
    if (rows_[size_t(i)].imageUrl == url) Q_EMIT dataChanged(index(i), index(i), {PictureRole});
}

// ---- rows

QSize ColleagueItem::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), S::colleagueRowHeight);
}

QRect ColleagueItem::callRect(const QRect& row) {
  // QRect::right() is the last column inside the row, hence the + 1: the icon then ends exactly
  // sideMargin columns before the row's edge. The result is in the same coordinates as the row
  // passed in, so paint and eventFilter must both pass the item's rectangle in the viewport.
  return QRect(row.right() - S::sideMargin - S::callIcon + 1, row.top() + (row.height() - S::callIcon) / 2, S::callIcon,
               S::callIcon);
}

void ColleagueItem::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The painter is shared by all rows, so pen, brush, font and render hint are put back by the
  // restore at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, ui::color(S::rowHover));
  const QRect avatar(r.left() + S::sideMargin, r.top() + (r.height() - S::colleagueAvatar) / 2, S::colleagueAvatar,
                     S::colleagueAvatar);
  p->setPen(Qt::NoPen);
  const QImage picture = index.data(ColleagueRowsModel::PictureRole).value<QImage>();
  // A null image means that there is no picture to show yet, and the initials on a plain circle
  // take its place.
  if (!picture.isNull()) {
    paintRoundPicture(p, avatar, picture);
  } else {
    p->setBrush(ui::color(AppTeammateStyle::avatarGround));
    p->drawEllipse(avatar);
    p->setFont(ui::font(AppTeammateText::initials(S::colleagueAvatar)));
    p->setPen(ui::color(AppTeammateStyle::initialsInk));
    p->drawText(avatar, Qt::AlignCenter, index.data(ColleagueRowsModel::InitialsRole).toString());
  }
  const double d = S::colleagueDot;
  // Places the dot's box flush with the lower right corner of the avatar's box; the + 1 again
  // makes up for right() and bottom() being the last pixel inside.
  const QRectF dot(avatar.right() + 1 - d, avatar.bottom() + 1 - d, d, d);
  p->setPen(QPen(ui::color(AppTeammateStyle::dotRingInk), AppTeammateStyle::dotRing));
  p->setBrush(ui::color(
      dotColor(static_cast<entities::TeammatePresenceStatus>(index.data(ColleagueRowsModel::PresenceRole).toInt()))));
  p->drawEllipse(dot);

  const bool call = index.data(ColleagueRowsModel::HasCallRole).toBool();
  const int textLeft = avatar.right() + S::rowGap;
  // Text gives up the icon's width and one gap only in rows that have the icon, so other names can
  // run further before they are elided.
  const int textRight = r.right() - S::sideMargin - (call ? S::callIcon + S::rowGap : 0);
  // In a very narrow list the right limit can fall left of the text start; the width is then held
  // at 0 instead of going negative.
  const int width = std::max(0, textRight - textLeft);
  const QString roleLine = index.data(ColleagueRowsModel::RoleLineRole).toString();
  const QFont nameFont = ui::font(AppContactsText::name());
  const QFont roleFont = ui::font(AppContactsText::role());
  const QFontMetrics nm(nameFont), rm(roleFont);
  // Height of the text block, centred as one piece: with a name 20 high and a role 16 high it is
  // 38, so in a row 64 high it starts 13 below the top. Without a role the name alone is centred.
  const int block = nm.height() + (roleLine.isEmpty() ? 0 : rm.height() + 2);
  int y = r.top() + (r.height() - block) / 2;
  p->setFont(nameFont);
  p->setPen(ui::color(AppColors::black));
  p->drawText(QRect(textLeft, y, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              nm.elidedText(index.data(ColleagueRowsModel::NameRole).toString(), Qt::ElideRight, width));
  if (!roleLine.isEmpty()) {
    y += nm.height() + 2;
    p->setFont(roleFont);
    p->setPen(ui::color(S::roleInk));
    p->drawText(QRect(textLeft, y, width, rm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                rm.elidedText(roleLine, Qt::ElideRight, width));
  }
  if (call)
    p->drawPixmap(callRect(r), ui::icon(QStringLiteral("assets/images/ic_call32.svg"), S::callIcon, S::callIcon,
                                        std::nullopt, p->device()->devicePixelRatioF()));
  p->setPen(ui::color(S::divider));
  p->drawLine(textLeft, r.bottom(), r.right() - S::sideMargin, r.bottom());
  p->restore();
}

// ---- the tab

ColleaguesTab::ColleaguesTab(TeammateBloc* teammates, ContactsPagePorts& ports, std::function<void()> clearSearch,
                             QWidget* parent)
    : QWidget(parent), bloc_(teammates), ports_(ports), clearSearch_(std::move(clearSearch)) {
  setObjectName(QStringLiteral("ColleaguesTab"));
  stack_ = new QStackedLayout(this);
  // The pages and the model are all created before the first render at the end, which switches
  // between them and refills the model.
  spinnerPage_ = spinnerPage(this);
  stack_->addWidget(spinnerPage_);

  errorPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(errorPage_);
    l->addStretch(1);
    auto* text = ui::styledLabel(QStringLiteral("Couldn’t connect. Retrying..."), AppContactsText::error(), errorPage_);
    text->setObjectName(QStringLiteral("colleaguesError"));
    text->setAccessibleName(QStringLiteral("Empty list text"));
    text->setAlignment(Qt::AlignHCenter);
    l->addWidget(text);
    l->addWidget(new AppButtonLoader(AppSizes::loaderSize, AppColors::purple, AppSizes::loaderStroke, errorPage_), 0,
                 Qt::AlignHCenter);
    retry_ = AppButton::primary([this] { send(LoadTeammates{}); }, QStringLiteral("Retry"),
                                AppButton::PrimaryOptions{AppColors::purpleLight, false, {}, ButtonSize::small});
    retry_->setObjectName(QStringLiteral("retry"));
    retry_->setParent(errorPage_);
    l->addWidget(retry_, 0, Qt::AlignHCenter);
    l->addStretch(1);
  }
  stack_->addWidget(errorPage_);

  emptyPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(emptyPage_);
    l->setContentsMargins(0, 0, 0, S::sideMargin);
    emptyHolder_ = new QWidget(emptyPage_);
    auto* hl = new QVBoxLayout(emptyHolder_);
    hl->setContentsMargins(0, 0, 0, 0);
    l->addWidget(emptyHolder_, 1);
    // Clears the search before asking for the list again, so that the request follows the cleared
    // search.
    reset_ = AppButton::secondary(
        [this] {
          if (clearSearch_) clearSearch_();
          send(LoadTeammates{});
        },
        QStringLiteral("Reset filters"), AppButton::SecondaryOptions{.size = ButtonSize::small});
    reset_->setObjectName(QStringLiteral("resetFilters"));
    reset_->setParent(emptyPage_);
    l->addWidget(reset_, 0, Qt::AlignHCenter);
  }
  stack_->addWidget(emptyPage_);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("colleagueList"));
  list_->setFrameShape(QFrame::NoFrame);
  // Holds because sizeHint gives one fixed height for all rows; a row of varying height would need
  // this switched off.
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  model_ = new ColleagueRowsModel(this);
  list_->setModel(model_);
  list_->setItemDelegate(new ColleagueItem(list_));
  // Mouse and wheel events of a scroll area arrive at its viewport, not at the view, so the filter
  // has to sit there.
  list_->viewport()->installEventFilter(this);
  stack_->addWidget(list_);

  if (bloc_) bloc_->listen(this, [this](const TeammateState&) { render(); });
  // Shows the state the bloc is already in, without waiting for its next change.
  render();
}

// Single way out for commands: the port hears of each one before it is delivered to the bloc.
void ColleaguesTab::send(const TeammateCommand& c) {
  if (ports_.sentToTeammates) ports_.sentToTeammates(c);
  deliver(bloc_.data(), c);
}

void ColleaguesTab::render() {
  // The bloc is held by a guarded pointer and may be gone or never given; the tab then stays on
  // the spinner and asks for nothing.
  if (!bloc_) {
    shown_ = Shown::Spinner;
    stack_->setCurrentWidget(spinnerPage_);
    return;
  }
  const TeammateState& st = bloc_->state();
  if (st.is(K::TeammateError)) {
    shown_ = Shown::Error;
    stack_->setCurrentWidget(errorPage_);
  } else if (st.is(K::TeammateLoading)) {
    shown_ = Shown::Spinner;
    stack_->setCurrentWidget(spinnerPage_);
  } else if (st.isLoaded() && st.teammates.empty()) {
    shown_ = Shown::Empty;
    // Empties the model too, so rows of an earlier list do not linger behind the empty page.
    model_->reset({}, QString());
    const QString query = st.searchQuery.value_or(QString());
    const QString text = query.isEmpty() ? QStringLiteral("No colleagues found")
                                         : QStringLiteral("No colleagues found matching \"") + query + u'"';
    // Only direct children are collected, since the widgets inside each old view are deleted along
    // with it. The emptyMessage_ pointer is then moved to the new view's label.
    for (QWidget* old : emptyHolder_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    QWidget* view = noContactAvailable(text);
    view->setParent(emptyHolder_);
    emptyHolder_->layout()->addWidget(view);
    emptyMessage_ = view->findChild<QLabel*>(QStringLiteral("message"));
    // The text repeats what the user typed in the search, so it must not be read as markup.
    if (emptyMessage_) emptyMessage_->setTextFormat(Qt::PlainText);
    reset_->setVisible(bloc_->hasActiveFilters());
    stack_->setCurrentWidget(emptyPage_);
  } else if (st.isLoaded()) {
    shown_ = Shown::List;
    // Without a viewer port the own id is empty, and the model then treats no row as the user's.
    const ContactViewer v = ports_.viewer ? ports_.viewer() : ContactViewer{};
    model_->reset(st.teammates, v.userId);
    stack_->setCurrentWidget(list_);
  } else {
    shown_ = Shown::Spinner;
    stack_->setCurrentWidget(spinnerPage_);
    // No list has been asked for in this state, so showing the tab starts the load itself. The
    // send comes last because it may change the state that st refers to.
    send(LoadTeammates{});
  }
}

void ColleaguesTab::pullToRefresh() { send(RefreshTeammates{}); }

bool ColleaguesTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::Wheel) {
    // Pulling down past the top: the wheel's upward turns add up while the list is at
    // its top, and a long enough pull refreshes once.
    auto* wheel = static_cast<QWheelEvent*>(event);
    // An upward turn counts only while the list stands at its top; a downward turn or a scrolled
    // list starts the count afresh.
    if (wheel->angleDelta().y() > 0 && list_->verticalScrollBar()->value() == 0) {
      // Half of the angle is added: a common wheel notch of 120 adds 60. Reaching the limit sets
      // the sum back to 0, so another refresh takes a full new pull.
      pulled_ += wheel->angleDelta().y() / 2;
      if (pulled_ >= S::pullToRefresh) {
        pulled_ = 0;
        pullToRefresh();
      }
    } else {
      pulled_ = 0;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(event);
    const QModelIndex i = list_->indexAt(m->position().toPoint());
    // Other buttons and releases below the last row go on to the view untouched.
    if (m->button() != Qt::LeftButton || !i.isValid()) return false;
    // The icon takes taps 6 pixels beyond each side, so one 32 wide would answer over 44. Rows
    // without the icon treat that area as part of the row.
    const bool call = i.data(ColleagueRowsModel::HasCallRole).toBool() &&
                      ColleagueItem::callRect(list_->visualRect(i)).adjusted(-6, -6, 6, 6).contains(m->position().toPoint());
    if (call)
      tapCall(i.row());
    else
      tapRow(i.row());
    return true;
  }
  // Wheel events are only watched: returning false lets the list scroll as usual.
  return false;
}

void ColleaguesTab::tapRow(int row) {
  const Teammate* t = model_->colleague(row);
  if (!t || !ports_.openDetails) return;
  // The details page gets the whole colleague as JSON under the key "teammate-details" rather than
  // an id to look up.
  ports_.openDetails(QStringLiteral("/contacts/teammate-details"), Json{{"teammate-details", t->toJson()}});
}

void ColleaguesTab::tapCall(int row) {
  const Teammate* t = model_->colleague(row);
  if (!t) return;
  // Tracked before the extension is checked, so the count covers taps that lead to no call.
  if (ports_.track) ports_.track(QStringLiteral("Initiate Call"), QStringLiteral("colleaguesTab"));
  if (!hasExtension(*t)) return;
  try {
    // Built before either port is used: if this throws, no call is made, the keypad does not open
    // and the error is only logged.
    const Json participant = models::Participant::makeCallParticipant(*t);
    if (ports_.makeCall) ports_.makeCall(participant);
    if (ports_.navigateToKeypad) ports_.navigateToKeypad();
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("Error making call: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace contacts
