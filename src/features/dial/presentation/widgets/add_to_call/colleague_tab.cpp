/*
 * Turns the colleague holder's state into one of four stacked pages, and a tap on a row into a
 * call to the sheet's ports. The tab sends load, refresh and paging events to the holder, and each
 * state change comes back through render(), which fills or empties the model and picks the page.
 * The model keeps no colleagues of its own: it holds a pointer to the holder's list plus sorted
 * positions, so it must be reset or cleared whenever that list changes. The delegate paints rows
 * purely from the model's roles, and pick() goes through the same row lookup, so what is drawn and
 * what is picked agree.
 */
#include "features/dial/presentation/widgets/add_to_call/colleague_tab.h"

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/colleague_pictures.h"
#include "features/dial/presentation/widgets/add_to_call/transfer_call_modal_dialog.h"
#include "loggers/log_output.h"
#include "resources/add_to_call_style.h"
#include "widgets/labels.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace dial {

namespace S = AddToCallStyle;
using entities::Teammate;

namespace {

// Missing names first; present names by their (already lower-case) text.
bool keyBefore(const std::optional<QString>& a, const std::optional<QString>& b) {
  // Two missing names are equal, so both directions give false. The sort needs this strict
  // ordering, and the caller relies on it to fall through to the last name.
  if (!a || !b) return !a && b;
  return *a < *b;
}

// Trimming removes the joining space when one name is missing: "Ann" without a last name gives
// "Ann", not "Ann ".
QString joinedName(const Teammate& t) {
  return (t.firstName.value_or(QString()) + u' ' + t.lastName.value_or(QString())).trimmed();
}

// Parts that are missing or empty are left out, so the separator stands only between two parts:
// role "UserRoleEnum.AGENT" with extension "204" gives "AGENT · 204", and the extension alone
// gives "204".
QString subtitleOf(const Teammate& t) {
  QStringList parts;
  if (t.role && !t.role->isEmpty()) parts << colleagueRoleName(t.role);
  if (t.extension && !t.extension->isEmpty()) parts << *t.extension;
  return parts.join(QStringLiteral(" · "));
}

// An extension of blanks counts as none. This one test decides the row's action icon, its tooltip
// and whether pick() does anything, so the three stay in step.
bool hasExtension(const Teammate& t) { return t.extension && !t.extension->trimmed().isEmpty(); }

// Any status other than available or busy gets the offline colour, including a number the delegate
// casts back that matches no known status.
Argb presenceColor(entities::TeammatePresenceStatus s) {
  switch (s) {
    case entities::TeammatePresenceStatus::AVAILABLE:
      return AppColors::presenceAvailable;
    case entities::TeammatePresenceStatus::BUSY:
      return AppColors::presenceBusy;
    default:
      return AppColors::presenceOffline;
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

// Sorts positions instead of colleagues, so no Teammate is copied or moved. For Bob Zed, a
// colleague with no first name, and bob Cole, the keys are "bob"/"zed", none, and "bob"/"cole",
// and the result is 1, 2, 0.
std::vector<size_t> colleagueOrder(const std::vector<Teammate>& list) {
  // The keys once per colleague: folding the names inside the comparison would fold
  // each one some twenty times over a list of thousands.
  struct Key {
    std::optional<QString> first, last;
  };
  std::vector<Key> keys;
  keys.reserve(list.size());
  for (const Teammate& t : list)
    keys.push_back({t.firstName ? std::optional<QString>(t.firstName->toLower()) : std::nullopt,
                    t.lastName ? std::optional<QString>(t.lastName->toLower()) : std::nullopt});
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so colleagues with equal names keep the order the holder gave them and don't swap
  // places between resets.
  std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
    const Key& x = keys[a];
    const Key& y = keys[b];
    // The first name is tried in both directions; when neither comes before the other they are
    // equal, and the last name decides.
    if (keyBefore(x.first, y.first)) return true;
    if (keyBefore(y.first, x.first)) return false;
    return keyBefore(x.last, y.last);
  });
  return order;
}

std::vector<Teammate> sortedColleagues(const std::vector<Teammate>& list) {
  std::vector<Teammate> out;
  out.reserve(list.size());
  for (size_t i : colleagueOrder(list)) out.push_back(list[i]);
  return out;
}

// A name of blanks counts as missing, because both are trimmed before the test. "ann" and "Lee"
// give "AL"; "ann" alone gives an empty text, and the avatar is then drawn without letters.
QString colleagueInitials(const Teammate& t) {
  const QString first = t.firstName.value_or(QString()).trimmed();
  const QString last = t.lastName.value_or(QString()).trimmed();
  if (first.isEmpty() || last.isEmpty()) return {};
  return (first.left(1) + last.left(1)).toUpper();
}

// A text without a dot comes back whole, so "AGENT" stays "AGENT".
QString colleagueRoleName(const std::optional<QString>& role) {
  if (!role) return {};
  return role->section(u'.', -1);
}

// ---- model

ColleagueListModel::ColleagueListModel(CallNavEnum mode, QObject* parent)
    : QAbstractListModel(parent), mode_(mode), pictures_(new contacts::ColleaguePictures(this)) {
  connect(pictures_, &contacts::ColleaguePictures::arrived, this, &ColleagueListModel::onPicture);
}

// Goes through every colleague row, as several may share one picture address. The spinner row lies
// past order_ and is never reached, so colleague(row) can't be null here.
void ColleagueListModel::onPicture(const QString& url) {
  for (int row = 0; row < int(order_.size()); ++row)
    if (colleague(row)->imageUrl == url) Q_EMIT dataChanged(index(row), index(row), {PictureRole});
}

// The pointer and the positions must change together, since order_ indexes into list_; doing it
// between begin and end makes the view drop its old indexes first. clear() comes through here with
// a static empty list, so the model then points at nothing the holder owns.
void ColleagueListModel::reset(const std::vector<Teammate>& teammates, bool hasMore) {
  beginResetModel();
  list_ = &teammates;
  order_ = colleagueOrder(teammates);
  hasMore_ = hasMore;
  endResetModel();
}

// The spinner row comes after the last colleague: 40 colleagues with more to come make 41 rows,
// and row 40 is the spinner. A valid parent has no children, as the list is flat.
int ColleagueListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(order_.size()) + (hasMore_ ? 1 : 0);
}

// Null for the spinner row, for a row out of range and before the first reset. The pointer leads
// into the holder's list, so use it at once and don't keep it across anything that may change that
// list.
const Teammate* ColleagueListModel::colleague(int row) const {
  if (!list_ || row < 0 || row >= int(order_.size())) return nullptr;
  return &(*list_)[order_[size_t(row)]];
}

QVariant ColleagueListModel::data(const QModelIndex& index, int role) const {
  const Teammate* t = colleague(index.row());
  // A row without a colleague answers the spinner role alone; the other roles give an empty value.
  if (!t) return role == SpinnerRole ? QVariant(true) : QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return joinedName(*t);
    case Qt::AccessibleTextRole:
      return QStringLiteral("Colleague list item ") + t->id;
    case SubtitleRole:
      return subtitleOf(*t);
    case InitialsRole:
      return colleagueInitials(*t);
    case HasActionRole:
      return hasExtension(*t);
    case PresenceRole:
      // Passed as a plain int; the delegate casts it back to the status.
      return int(t->presenceStatus);
    case PictureRole: {
      // The colleague's picture, as the contacts' COLLEAGUES list shows it; the initials until it is in.
      if (auto image = pictures_->picture(t->imageUrl)) return *image;
      // The delegate reads an empty value as a null image, which is its cue to paint the initials.
      return {};
    }
    case SpinnerRole:
      return false;
    case Qt::ToolTipRole:
      return hasExtension(*t) ? QVariant(mode_ == CallNavEnum::ADD_TO_CALL ? QStringLiteral("Add To call button")
                                                                          : QStringLiteral("Transfer button"))
                              : QVariant();
    default:
      return {};
  }
}

// ---- rows

QSize ColleagueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The same height for every row, which the list's uniform item sizes depend on.
  return QSize(option.rect.width(), S::colleagueRowHeight);
}

// Works from the edges inwards: avatar on the left, action icon on the right, and the text in what
// remains. Every way out must restore the painter, since the view goes on to paint other rows with
// it.
void ColleagueRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, ui::color(S::rowHover));
  if (index.data(ColleagueListModel::SpinnerRole).toBool()) {
    const int d = int(AppSizes::spinnerSize);
    QRectF arc(r.center().x() - d / 2.0, r.center().y() - d / 2.0, d, d);
    p->setPen(QPen(ui::color(AppColors::purple), AppSizes::spinnerStroke, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs clockwise
    // for three quarters of the circle, ending at nine o'clock.
    p->drawArc(arc, 90 * 16, -270 * 16);
    p->restore();
    return;
  }
  const int side = S::sideMargin;
  const QRect avatar(r.left() + side, r.top() + (r.height() - S::avatar) / 2, S::avatar, S::avatar);
  p->setPen(Qt::NoPen);
  const QImage picture = index.data(ColleagueListModel::PictureRole).value<QImage>();
  if (!picture.isNull()) {
    contacts::paintRoundPicture(p, avatar, picture);
  } else {
    p->setBrush(ui::color(S::avatarGround));
    p->drawEllipse(avatar);
    p->setFont(ui::font(AddToCallText::initials()));
    p->setPen(ui::color(S::avatarInk));
    p->drawText(avatar, Qt::AlignCenter, index.data(ColleagueListModel::InitialsRole).toString());
  }
  // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. With an
  // avatar 40 wide at x 16 and a dot of 10, right() is 55, the dot starts at 46 and ends at 56,
  // flush with the avatar's edge.
  const QRectF dot(avatar.right() - S::presenceDot + 1, avatar.bottom() - S::presenceDot + 1, S::presenceDot,
                   S::presenceDot);
  p->setPen(QPen(Qt::white, 2));
  p->setBrush(ui::color(presenceColor(
      static_cast<entities::TeammatePresenceStatus>(index.data(ColleagueListModel::PresenceRole).toInt()))));
  p->drawEllipse(dot);

  const bool action = index.data(ColleagueListModel::HasActionRole).toBool();
  const int textLeft = avatar.right() + S::rowGap;
  // Room for the icon is kept only when it is drawn, so names without an action can run further
  // before they are elided.
  const int textRight = r.right() - side - (action ? S::actionIcon + S::rowGap : 0);
  const QString subtitle = index.data(ColleagueListModel::SubtitleRole).toString();
  const QFont nameFont = ui::font(AddToCallText::name());
  const QFont subFont = ui::font(AddToCallText::subtitle());
  const QFontMetrics nm(nameFont), sm(subFont);
  // Name and subtitle are centred as one block. With text heights 18 and 14 in a row of 64, the
  // block is 34, the name starts at 15 and the subtitle at 35; without a subtitle the name is
  // centred alone.
  const int block = nm.height() + (subtitle.isEmpty() ? 0 : sm.height() + 2);
  int y = r.top() + (r.height() - block) / 2;
  p->setFont(nameFont);
  p->setPen(ui::color(AppColors::black));
  p->drawText(QRect(textLeft, y, textRight - textLeft, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              nm.elidedText(index.data(ColleagueListModel::NameRole).toString(), Qt::ElideRight, textRight - textLeft));
  if (!subtitle.isEmpty()) {
    y += nm.height() + 2;
    p->setFont(subFont);
    p->setPen(ui::color(S::subtitleInk));
    p->drawText(QRect(textLeft, y, textRight - textLeft, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(subtitle, Qt::ElideRight, textRight - textLeft));
  }
  if (action) {
    const auto* model = qobject_cast<const ColleagueListModel*>(index.model());
    // An index from some other model, such as a proxy, fails the cast and gets the add icon.
    const bool add = !model || model->mode() == CallNavEnum::ADD_TO_CALL;
    const QPixmap icon = ui::icon(QString::fromLatin1(add ? S::addAsset : S::transferAsset), S::actionIcon,
                                  S::actionIcon, AppColors::black, p->device()->devicePixelRatioF());
    p->drawPixmap(QRect(r.right() - side - S::actionIcon, r.top() + (r.height() - S::actionIcon) / 2, S::actionIcon,
                        S::actionIcon),
                  icon);
  }
  p->setPen(ui::color(S::divider));
  // Drawn on the row's own last pixel line, so the next row's hover fill doesn't cover it.
  p->drawLine(textLeft, r.bottom(), r.right() - side, r.bottom());
  p->restore();
}

// ---- the tab

ColleaguesAddOrTransferTab::ColleaguesAddOrTransferTab(CallNavEnum mode, CallPtr call, AddOrTransferPorts* ports,
                                                       QWidget* parent)
    : QWidget(parent), mode_(mode), call_(std::move(call)), ports_(ports) {
  setObjectName(QStringLiteral("ColleaguesAddOrTransferTab"));
  // Both the ports and their colleagues callback may be absent; the tab then stays on the spinner
  // page.
  source_ = ports_ && ports_->colleagues ? ports_->colleagues() : nullptr;
  stack_ = new QStackedLayout(this);
  spinnerPage_ = spinnerPage(this);
  stack_->addWidget(spinnerPage_);

  errorPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(errorPage_);
    l->addStretch(1);
    auto* text = ui::styledLabel(QStringLiteral("Couldn’t connect. Retrying..."), AddToCallText::error(), errorPage_);
    text->setAccessibleName(QStringLiteral("Empty list text"));
    text->setAlignment(Qt::AlignHCenter);
    l->addWidget(text);
    auto* small = new AppButtonLoader(AppSizes::loaderSize, AppColors::purple, AppSizes::loaderStroke, errorPage_);
    l->addWidget(small, 0, Qt::AlignHCenter);
    retry_ = AppButton::primary(
        [this] {
          // The holder is looked up at the press and not captured, as it may be gone by then.
          if (ColleagueListSource* s = source()) s->send(contacts::LoadTeammates{});
        },
        QStringLiteral("Retry"), AppButton::PrimaryOptions{AppColors::purpleLight, false, {}, ButtonSize::small});
    retry_->setParent(errorPage_);
    l->addWidget(retry_, 0, Qt::AlignHCenter);
    l->addStretch(1);
  }
  stack_->addWidget(errorPage_);

  emptyPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(emptyPage_);
    l->setContentsMargins(0, 0, 0, S::sideMargin);
    // Holds the message view that render() replaces each time. render() finds it as item 0 of this
    // page's layout, so it must stay the first thing added.
    auto* holder = new QWidget(emptyPage_);
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    l->addWidget(holder, 1);
    reset_ = AppButton::secondary(
        [this] {
          if (ColleagueListSource* s = source()) s->send(contacts::LoadTeammates{});
        },
        QStringLiteral("Reset filters"), AppButton::SecondaryOptions{.size = ButtonSize::small});
    reset_->setParent(emptyPage_);
    l->addWidget(reset_, 0, Qt::AlignHCenter);
  }
  stack_->addWidget(emptyPage_);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("colleagueList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  model_ = new ColleagueListModel(mode_, this);
  list_->setModel(model_);
  list_->setItemDelegate(new ColleagueRowDelegate(list_));
  // Wheel events reach the viewport and not the list itself, so the filter has to sit there.
  list_->viewport()->installEventFilter(this);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { pick(i.row()); });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { onScrolled(v); });
  stack_->addWidget(list_);

  // Connected before the first load is sent, so a state change made during that send is not
  // missed.
  if (source_) {
    connect(source_, &ColleagueListSource::stateChanged, this, [this] { render(); });
    // The rows read the holder's list: they go with it.
    connect(source_, &QObject::destroyed, this, [this] { model_->clear(); });
  }
  if (ColleagueListSource* s = source()) s->send(contacts::LoadTeammates{});
  // Shows the state the holder is already in, in case the load brings no change signal.
  render();
}

ColleagueListSource* ColleaguesAddOrTransferTab::source() const { return source_.data(); }

// Every page but the list clears the model first, because its rows would otherwise go on pointing
// into a list the holder may have replaced.
void ColleaguesAddOrTransferTab::render() {
  ColleagueListSource* s = source();
  if (!s) {
    shown_ = Shown::Spinner;
    model_->clear();
    stack_->setCurrentWidget(spinnerPage_);
    return;
  }
  const contacts::TeammateState& st = s->state();
  using K = contacts::TeammateState::Kind;
  if (st.kind == K::TeammateError) {
    shown_ = Shown::Error;
    model_->clear();
    stack_->setCurrentWidget(errorPage_);
  } else if (st.kind == K::TeammateLoading) {
    shown_ = Shown::Spinner;
    model_->clear();
    stack_->setCurrentWidget(spinnerPage_);
  } else if (st.kind == K::TeammateLoaded && st.teammates.empty()) {
    shown_ = Shown::Empty;
    model_->clear();
    const QString query = st.searchQuery.value_or(QString());
    // A query of "ann" gives: No colleagues found matching "ann".
    const QString text = query.isEmpty() ? QStringLiteral("No colleagues found")
                                         : QStringLiteral("No colleagues found matching \"") + query + u'"';
    QLayout* l = emptyPage_->layout();
    QWidget* holder = l->itemAt(0)->widget();
    // Direct children are enough, as their own children go with them. Deletion waits for the event
    // loop, so an old view may still exist while the new one is added.
    for (QWidget* old : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    QWidget* view = noContactAvailable(text);
    view->setParent(holder);
    holder->layout()->addWidget(view);
    emptyMessage_ = view->findChild<QLabel*>(QStringLiteral("message"));
    // The message contains what the user typed. Left to detect the format itself, the label could
    // take a query such as "<b>" for markup instead of showing it.
    if (emptyMessage_) emptyMessage_->setTextFormat(Qt::PlainText);
    reset_->setVisible(s->hasActiveFilters());
    stack_->setCurrentWidget(emptyPage_);
  } else if (st.kind == K::TeammateLoaded) {
    shown_ = Shown::List;
    // The model keeps the address of st.teammates after this call, so the list must live in the
    // holder's state and not in a temporary.
    model_->reset(st.teammates, st.hasMore);
    stack_->setCurrentWidget(list_);
  } else {
    shown_ = Shown::Spinner;
    model_->clear();
    stack_->setCurrentWidget(spinnerPage_);
    // Sent last, because the holder may change state during the call and run render() again; the
    // page chosen by that inner run must not be overwritten here.
    s->send(contacts::LoadTeammates{});
  }
}

void ColleaguesAddOrTransferTab::onScrolled(int value) {
  const int max = list_->verticalScrollBar()->maximum();
  // A maximum of 0 means the rows fit without scrolling, and there is no paging then. With a
  // maximum of 1000 the event goes out from 800 on, and again at each further step past that
  // point.
  if (max <= 0 || value < S::pageAt * max) return;
  if (ColleagueListSource* s = source()) s->send(contacts::LoadMoreTeammates{});
}

bool ColleaguesAddOrTransferTab::eventFilter(QObject* watched, QEvent* event) {
  // Pulling down at the top of the list refreshes it.
  if (watched == list_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A positive delta is a turn upwards, and value 0 means the list can't go higher.
    if (wheel->angleDelta().y() > 0 && list_->verticalScrollBar()->value() == 0)
      if (ColleagueListSource* s = source()) s->send(contacts::RefreshTeammates{});
  }
  // The wheel event is passed on, not swallowed, so the list still scrolls as usual.
  return QWidget::eventFilter(watched, event);
}

// A tap on the spinner row finds no colleague and ends here. Transfer and add part ways below: the
// transfer branch returns early, so the tap guard and the tracking apply to adding alone.
void ColleaguesAddOrTransferTab::pick(int row) {
  const Teammate* t = model_->colleague(row);
  if (!t || !ports_) return;
  // Copied because t points into the holder's list, which the port calls below might cause to
  // change.
  const Teammate colleague = *t;
  ColleagueListSource* s = source();
  const bool searching = s && s->isSearching();
  if (mode_ == CallNavEnum::TRANSFER_CALL) {
    if (!hasExtension(colleague)) return;
    // Failures are logged and stop here: this runs from a Qt signal, and exceptions must not pass
    // through Qt's event handling.
    try {
      TransferCallDialogData data{call_, models::Participant::makeCallParticipant(colleague), searching, true, false};
      if (ports_->showModal) ports_->showModal(transferCallDialog(std::move(data), ports_));
    } catch (const std::exception& e) {
      loggers::printLine(QStringLiteral("Error making call: ") + QString::fromUtf8(e.what()));
    }
    return;
  }
  if (addGuard_.isRedundantClick()) return;
  if (!hasExtension(colleague)) return;
  // Tracked before the attempt, so the event counts initiated adds, including one that then fails.
  if (ports_->track)
    ports_->track(QStringLiteral("Initiate Add To Call"),
                  searching ? QStringLiteral("colleaguesTabSearch") : QStringLiteral("colleaguesTab"));
  try {
    const Json participant = models::Participant::makeCallParticipant(colleague);
    if (ports_->add2Call) ports_->add2Call(participant);
    // Comes after the add, so if building the participant or adding it throws, the user stays on
    // the sheet.
    if (ports_->navigateToKeypad) ports_->navigateToKeypad();
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("Error making call: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace dial
