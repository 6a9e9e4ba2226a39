/*
 * Builds the conversation list screen and keeps it in step with SmsThreadsController. Typing, row
 * taps, the new-message buttons and scrolling near the end become calls on the controller; its
 * signals come back to update the list model and then render(), which picks the loading, list or
 * empty page. The constructor connects the signals, switches the loading on and asks for the first
 * page once the first frame is out. The round button lies outside the layout and is placed on each
 * resize.
 */
#include "controller_features/messages/sms_threads/widgets/sms_threads.h"

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_pages.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "controller_features/messages/sms_threads/widgets/thread_list_model.h"
#include "controller_features/messages/sms_threads/widgets/thread_row_delegate.h"
#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"
#include "resources/app_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace messages {

namespace S = AppSmsStyle;

namespace {

// Page numbers inside area_. They must follow the order of the addWidget() calls in the
// constructor: loader, list, empty page.
enum Index { kLoading, kList, kEmpty };

// The white round behind the new-message icon, with a faint ring so it reads on white.
class RoundButtonFace : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on the outline, so the ellipse is drawn half a pixel inside the
    // widget. At 40 pixels wide it runs from 0.5 to 39.5, and the ring fills the outer pixel
    // without being cut off.
    p.setPen(QPen(ui::color(S::rowBorder), 1));
    p.setBrush(ui::color(AppColors::white));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

// The object's address as a decimal number, which pairs the CREATED and DISPOSED log lines of one
// screen.
QString identity(const void* p) { return QString::number(reinterpret_cast<quintptr>(p)); }

}  // namespace

namespace {
// The list ends above the floating new-message button, so the last row's unread badge
// can always be scrolled out from under it.
class FabClearList final : public QListView {
 public:
  // setViewportMargins() is protected in Qt, which is why a subclass is needed to set the gap.
  FabClearList(int bottomGap, QWidget* parent) : QListView(parent) { setViewportMargins(0, 0, 0, bottomGap); }
};

}  // namespace

// Without a controller it takes the registered one through to(), which makes and registers one if
// there is none.
SmsThreads::SmsThreads(SmsThreadsController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller ? controller : SmsThreadsController::to()) {
  app_logger::Log::d(QStringLiteral("SmsThreads CREATED -> ") + identity(this));
  setObjectName(QStringLiteral("SmsThreads"));
  // A plain QWidget does not fill its own background; with this flag Qt paints it in the Window
  // colour set below.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  setPalette(pal);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  KestrelioAppBar::Options bar;
  bar.title = QStringLiteral("MESSAGES");
  col->addWidget(new KestrelioAppBar(bar, this));
  col->addSpacing(S::appBarToSearch);

  text_ = new TextController(this);
  SearchBox::Options so;
  so.hint = QStringLiteral("Search by number or contact");
  so.margin = QMargins(S::searchSideMargin, 0, S::searchSideMargin, 0);
  so.controller = text_;
  // Runs on each change of the text. An emptied field goes the same way and brings the plain list
  // back.
  so.onChanged = [this](const QString& text) {
    if (controller_) controller_->setSearchKeyword(text);
  };
  search_ = new SearchBox(so, this);
  search_->field()->setAccessibleName(QStringLiteral("Input search"));
  col->addWidget(search_);
  col->addSpacing(S::searchToList);

  area_ = new QStackedWidget(this);
  area_->addWidget(new LoaderWidget(QString(), area_));

  // The gap is the button's height plus its margin below and the same margin above.
  list_ = new FabClearList(S::fabSize + 2 * S::fabMargin, area_);
  list_->setObjectName(QStringLiteral("messages_channel_list"));
  list_->setFrameShape(QFrame::NoFrame);
  // The scroll bar then counts in pixels and not in rows, which loadMore() relies on when it
  // compares the position with a distance.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // The view measures one row and uses its height for the others, so the delegate must keep all
  // rows equally high.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMouseTracking(false);
  model_ = new ThreadListModel(list_);
  // getAvatarInitial() is static, so painting a row needs no live controller.
  delegate_ = new ThreadRowDelegate([](const legacy_models::QlThread& t) { return SmsThreadsController::getAvatarInitial(t); },
                                    list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  connect(delegate_, &ThreadRowDelegate::rowTapped, this, [this](int row) {
    // The row number comes from the delegate; one past the end of the model is ignored.
    if (controller_ && row < model_->rowCount()) controller_->routeToSmsThread(model_->at(row));
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SmsThreads::loadMore);
  area_->addWidget(list_);

  auto* empty = new QWidget(area_);
  auto* emptyCol = new QVBoxLayout(empty);
  emptyCol->setContentsMargins(S::emptyPadding, S::emptyPadding, S::emptyPadding, S::emptyPadding);
  emptyCol->addStretch();
  emptyText_ = ui::styledLabel(QString(), S::emptyTitle(), empty);
  emptyText_->setObjectName(QStringLiteral("emptyText"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  emptyCol->addWidget(emptyText_);
  emptyCol->addSpacing(S::emptyGap);
  auto* label = ui::styledLabel(QStringLiteral("New message"), S::newMessageLabel(), nullptr);
  label->setAlignment(Qt::AlignCenter);
  // Inside a button a label draws in the button's text role.
  QPalette labelPal = label->palette();
  for (auto role : {QPalette::WindowText, QPalette::ButtonText}) labelPal.setColor(role, ui::color(S::newMessageLabel().color));
  label->setPalette(labelPal);
  emptyButton_ = button_helpers::roundedCustomButton(
      label, AppColors::purple,
      [this] {
        if (controller_) controller_->onTapOnNewMessage();
      },
      S::newMessageButtonHeight, S::newMessageButtonRadius);
  emptyButton_->setParent(empty);
  emptyButton_->setObjectName(QStringLiteral("emptyNewMessage"));
  emptyButton_->setAccessibleName(QStringLiteral("New message"));
  emptyCol->addWidget(emptyButton_);
  // Stands in for the button during a search and has its height, so the centred text stays at the
  // same place whether the button is shown or not.
  emptySpace_ = new QWidget(empty);
  emptySpace_->setFixedHeight(S::newMessageButtonHeight);
  emptyCol->addWidget(emptySpace_);
  emptyCol->addStretch();
  area_->addWidget(empty);
  col->addWidget(area_, 1);

  // The floating new-message button, above everything at the bottom right.
  auto* face = new RoundButtonFace(this);
  face->setFixedSize(S::fabSize, S::fabSize);
  auto* faceLayout = new QVBoxLayout(face);
  faceLayout->setContentsMargins(0, 0, 0, 0);
  auto* icon = new IconTap(QString::fromLatin1(S::newMessageIcon), QSize(S::fabIcon, S::fabIcon),
                           QSize(S::fabSize, S::fabSize), AppColors::purple, face);
  icon->setObjectName(QStringLiteral("btnNewMessage"));
  icon->setAccessibleName(QStringLiteral("btnNewMessage"));
  connect(icon, &IconTap::clicked, this, [this] {
    if (controller_) controller_->onTapOnNewMessage();
  });
  faceLayout->addWidget(icon);
  fab_ = face;
  fab_->raise();

  if (controller_) {
    connect(controller_, &SmsThreadsController::isLoadingChanged, this, &SmsThreads::render);
    connect(controller_, &SmsThreadsController::threadsReset, this, [this] {
      // The model is filled before render(), so the list page never comes up with the previous
      // rows.
      if (controller_) model_->setThreads(controller_->threads());
      render();
    });
    connect(controller_, &SmsThreadsController::threadRaised, this, [this](int from) {
      if (!controller_ || controller_->threads().empty()) return;
      // Moving a row is right only while the model has as many rows as the controller. If they
      // differ, the whole list is set again.
      if (model_->rowCount() != static_cast<int>(controller_->threads().size())) {
        model_->setThreads(controller_->threads());
      } else {
        // The controller has already put the changed thread at the front when it signals, so
        // front() is the new content of the row that left `from`.
        model_->raise(from, controller_->threads().front());
      }
      render();
    });
    // The controller can outlive a screen and still hold an earlier list. Paging starts over from
    // 0, while the old rows go into the model behind the loader.
    controller_->threadOffset = 0;
    controller_->setLoading(true);
    model_->setThreads(controller_->threads());
    // The first page after the first frame.
    QPointer<SmsThreadsController> c = controller_;
    firstFrame_ = core::time::singleShot(std::chrono::milliseconds(0), this, [c] {
      if (c) core::spawn(c->initThreads(), "SmsThreads::initThreads");
    });
  }
  // Needed even after setLoading(true), which emits nothing when the controller was loading
  // already.
  render();
}

SmsThreads::~SmsThreads() { app_logger::Log::d(QStringLiteral("SmsThreads DISPOSED -> ") + identity(this)); }

SmsThreads::Area SmsThreads::area() const {
  switch (area_->currentIndex()) {
    case kLoading: return Area::loading;
    case kList: return Area::list;
    default: return Area::empty;
  }
}

// Loading comes first and hides even a filled list; then any threads show the list. Only an idle,
// empty controller reaches the texts below, where the keyword tells a search without results from
// a user without conversations.
void SmsThreads::render() {
  if (!controller_) return;
  if (controller_->isLoading()) {
    area_->setCurrentIndex(kLoading);
    return;
  }
  if (!controller_->threads().empty()) {
    area_->setCurrentIndex(kList);
    return;
  }
  const bool searching = !controller_->searchKeyword.isEmpty();
  emptyText_->setText(searching ? QStringLiteral("No results found")
                                : QStringLiteral("You haven't started any conversation yet"));
  emptyButton_->setVisible(!searching);
  emptySpace_->setVisible(searching);
  area_->setCurrentIndex(kEmpty);
}

// Asks for the next page when the user scrolls down close to the end. If the maximum were 1000 and
// the distance 200, a move from 780 to 850 would ask, while 700 to 750 or 900 to 850 would not.
void SmsThreads::loadMore(int value) {
  QScrollBar* bar = list_->verticalScrollBar();
  const bool towardsEnd = value > lastScroll_;
  // Stored before the early return, so that a scroll upwards also becomes the base for the next
  // comparison.
  lastScroll_ = value;
  if (!towardsEnd || value < bar->maximum() - S::loadMoreDistance) return;
  QPointer<SmsThreadsController> c = controller_;
  loadMoreTimer_ = core::time::singleShot(std::chrono::milliseconds(S::loadMoreDebounceMs), this, [c] {
    // The offset is read when the timer fires, so a page that arrived during the delay is counted
    // and not requested twice.
    if (c) core::spawn(c->getThreads(c->threadOffset), "SmsThreads::getThreads");
  });
}

void SmsThreads::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the button one margin from the right and bottom edges. In a screen 400 wide, a button of
  // 50 with a margin of 20 would start at 330.
  fab_->move(width() - S::fabMargin - S::fabSize, height() - S::fabMargin - S::fabSize);
  fab_->raise();
}

}  // namespace messages
