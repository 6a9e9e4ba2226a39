/*
 * Shows three call-summary switches with information sheets above a Save and Cancel bar, and
 * rebuilds both areas whenever the bloc emits a state. A tap goes through flip(), which either
 * redraws or sends an event to the bloc; the state that follows leads back to render(). Switch
 * values, greying and texts are read from the bloc's working copy, while the changed and saving
 * flags come from its state. Items are known by index throughout: 0 is the summary, 1 automatic
 * generation, 2 the CRM sync.
 */
#include "features/menu/settings/call_summary/presentation/pages/call_summary_page.h"

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_pages.h"
#include "components/app_switch.h"
#include "components/icon_tap.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "resources/settings_style.h"

#include <QFrame>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace menu {

namespace S = CallSummaryStyle;

namespace {

// Draws its widget in grey (luminance weights 0.2126, 0.7152, 0.0722) at half opacity.
class GreyscaleEffect : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset);
    // This format holds colour that is not premultiplied by alpha, so the channels can be weighted
    // directly and the alpha carried over unchanged.
    QImage img = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = line[x];
        // Adding 0.5 before the cast rounds to the nearest integer. With the weights given above,
        // pure green (0, 255, 0) gives 182.376 + 0.5, hence a grey of 182.
        const int l = qBound(0, static_cast<int>(S::lumaR * qRed(p) + S::lumaG * qGreen(p) + S::lumaB * qBlue(p) + 0.5), 255);
        line[x] = qRgba(l, l, l, qAlpha(p));
      }
    }
    // The save and restore pair keeps the opacity from leaking into whatever the painter draws
    // next.
    painter->save();
    painter->setOpacity(S::greyedOpacity);
    painter->drawImage(offset, img);
    painter->restore();
  }
};

// Both tables are indexed by item number, so their order must match the cases in shownValue(),
// isGreyed(), information() and flip().
const char* const kTitles[] = {"Call summary", "Auto generate call summary", "Sync call summary to CRM"};
const char* const kEvents[] = {"Toggle Call Summary", "Toggle Auto generate call summary", "Toggle Sync call summary to CRM"};

}  // namespace

CallSummaryPage::CallSummaryPage(CallSummaryPorts blocPorts, CallSummaryPagePorts ports, QWidget* parent)
    : QWidget(parent), bloc_(new CallSummaryBloc(std::move(blocPorts), this)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("CallSummaryPage"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("CALL SUMMARY");
  bar.centreTitle = true;
  bar.backAction = [this] {
    if (ports_.pop) ports_.pop();
  };
  const ScrollPage frame = buildScrollPage(this, bar, S::pageBackground,
                                           QMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap), S::sectionGap);
  itemsBox_ = new QWidget(frame.column->parentWidget());
  items_ = new QVBoxLayout(itemsBox_);
  items_->setContentsMargins(0, 0, 0, 0);
  items_->setSpacing(S::sectionGap);
  frame.column->addWidget(itemsBox_);
  frame.column->addStretch(1);
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  fillBackground(line, S::divider);
  frame.outer->addWidget(line);
  buttonBox_ = new QWidget(this);
  buttons_ = new QHBoxLayout(buttonBox_);
  buttons_->setContentsMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap);
  buttons_->setSpacing(S::buttonGap);
  frame.outer->addWidget(buttonBox_);
  // Listening starts before the load event is added, so the state it produces is not missed. The
  // direct render() at the end fills the page without depending on that state.
  bloc_->listen(this, [this](const CallSummaryState&) { render(); });
  bloc_->add(GetCallSummaryUserSettingsEvent{});
  render();
}

// The bloc is a child of this widget and is deleted by the base destructor, after the page's own
// members are gone. Closing it here comes earlier, while the page is still whole.
CallSummaryPage::~CallSummaryPage() { bloc_->close(); }

// Gives the effective value, not the stored one: the company's summary switch and the user's call
// recording gate all three items, and items 1 and 2 also need their own company switch and the
// user's summary option. With callRecording false, all three show off even if each option is
// stored as true.
bool CallSummaryPage::shownValue(int item) const {
  const CallSummaryUserSettingsModel& s = bloc_->settings();
  const bool base = s.isAccountCallSummaryEnabled && s.callRecording;
  switch (item) {
    case 0: return base && s.callSummary;
    case 1: return base && s.isAccountAiAutoCallSummaryEnabled && s.callSummary && s.aiAutoCallSummary;
    default: return base && s.isAccountAiSyncSummaryToCrmEnabled && s.callSummary && s.aiSyncSummaryToCRM;
  }
}

bool CallSummaryPage::isGreyed(int item) const {
  const CallSummaryUserSettingsModel& s = bloc_->settings();
  // Without the callback the user counts as restricted, so nothing is greyed.
  const bool restricted = ports_.isRestricted ? ports_.isRestricted() : true;
  if (restricted) return false;
  // Only the item's own company switch matters here; an item that is off because recordings are
  // inactive is not greyed.
  switch (item) {
    case 0: return !s.isAccountCallSummaryEnabled;
    case 1: return !s.isAccountAiAutoCallSummaryEnabled;
    default: return !s.isAccountAiSyncSummaryToCrmEnabled;
  }
}

QString CallSummaryPage::information(int item) const {
  const CallSummaryUserSettingsModel& s = bloc_->settings();
  switch (item) {
    case 0:
      // The company switch is tested first, so its text wins when recordings are inactive as well.
      if (!s.isAccountCallSummaryEnabled) return QStringLiteral("This setting is disabled at the company level");
      return s.callRecording ? QStringLiteral("Call Summary can be viewed at end of call")
                             : QStringLiteral("Call Summary is disabled because call recordings are not active");
    case 1:
      return s.isAccountAiAutoCallSummaryEnabled
                 ? QStringLiteral("Call summary will be automatically generated at the end of the call if the call summary is enabled")
                 : QStringLiteral("This setting is disabled at the company level");
    default:
      return s.isAccountAiSyncSummaryToCrmEnabled
                 ? QStringLiteral("Call summary will be synced to the CRM contact at the end of the call if the call summary is enabled")
                 : QStringLiteral("This setting is disabled at account level");
  }
}

void CallSummaryPage::flip(int item) {
  const CallSummaryUserSettingsModel& s = bloc_->settings();
  const bool taken = item == 0 ? s.isAccountCallSummaryEnabled
                     : item == 1 ? s.isAccountAiAutoCallSummaryEnabled
                                 : s.isAccountAiSyncSummaryToCrmEnabled;
  if (!taken) {
    render();  // the switch keeps showing the state's value
    return;
  }
  // The new value is the opposite of what is shown, which may differ from what is stored. With the
  // company switches and recording on, a stored summary of false and automatic generation of true,
  // item 1 shows off; a tap sends true, and the bloc then turns the summary on too.
  const bool v = !shownValue(item);
  if (ports_.track) ports_.track(QString::fromLatin1(kEvents[item]), Json{{"toggleStatus", v}});
  if (item == 0) bloc_->add(CallSummaryToggled{v});
  else if (item == 1) bloc_->add(AutoGenerateCallSummaryToggled{v});
  else bloc_->add(SyncCallSummaryToCrmToggled{v});
}

QWidget* CallSummaryPage::openInformation(int item) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("information"));
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap);
  auto* t = ui::styledLabel(information(item), S::information(), body, true);
  t->setTextFormat(Qt::PlainText);
  t->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->addWidget(t);
  l->addStretch(1);
  // The height is a share of the top-level window, not of this page. It covers the title as well,
  // so the title's part is taken off for the body.
  const int height = static_cast<int>(window()->height() * S::sheetHeightShare);
  body->setMinimumHeight(height - S::sheetTitleHeight);
  AppPages::openBottomSheet(body, this, QStringLiteral("INFORMATION"), height);
  return body;
}

void CallSummaryPage::render() {
  // Old rows are hidden now and deleted later, because flip() can call this from inside a row's
  // own switch callback, and deleting that switch at once would destroy an object still in use.
  // Direct children suffice, since the rest go with their row.
  for (QWidget* c : itemsBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    c->hide();
    c->deleteLater();
  }
  for (int i = 0; i < 3; ++i) {
    auto* row = new QWidget(itemsBox_);
    row->setObjectName(QStringLiteral("item%1").arg(i));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(S::iconGap);
    auto* title = ui::styledLabel(QString::fromLatin1(kTitles[i]), S::title(), row);
    title->setTextFormat(Qt::PlainText);
    h->addWidget(title);
    auto* info = new IconTap(QString::fromLatin1(S::infoIcon), QSize(S::infoIconSize, S::infoIconSize),
                             QSize(S::infoIconSize, S::infoIconSize), S::infoIconTint, row);
    info->setObjectName(QStringLiteral("info"));
    connect(info, &QAbstractButton::clicked, this, [this, i] { openInformation(i); });
    h->addWidget(info);
    h->addStretch(1);
    // The callback ignores the switch's own new value; flip() works it out from the shown one.
    auto* sw = new AppSwitch(shownValue(i), true, [this, i](bool) { flip(i); }, row);
    sw->setObjectName(QStringLiteral("switch"));
    h->addWidget(sw);
    // The effect changes only the look, so taps still arrive, and flip() turns them down because
    // the same company switch is off. The row takes ownership of the effect.
    if (isGreyed(i)) row->setGraphicsEffect(new GreyscaleEffect(row));
    items_->addWidget(row);
  }
  // The layout is emptied of its items as well, since the stretches on either side are not widgets
  // and would otherwise pile up with each render.
  for (QWidget* c : buttonBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    c->hide();
    c->deleteLater();
  }
  while (buttons_->count() > 0) delete buttons_->takeAt(0);
  const CallSummaryState& st = bloc_->state();
  buttons_->addStretch(1);
  AppButton::PrimaryOptions po;
  po.size = ButtonSize::small;
  po.isLoading = st.savingSettings;
  ButtonAction save;
  // The action stays empty until an option has been changed, and again while a save is running.
  if ((st.isCallSummaryChanged || st.isAiAutoCallSummaryChanged || st.isAiSyncSummaryToCRMChanged) && !st.savingSettings)
    save = [this] { bloc_->add(SaveCallSummarySettingsEvent{}); };
  auto* saveButton = AppButton::primary(save, QStringLiteral("Save"), po);
  saveButton->setObjectName(QStringLiteral("save"));
  // As a direct child of buttonBox_, the button is found and removed by the next render.
  saveButton->setParent(buttonBox_);
  buttons_->addWidget(saveButton);
  AppButton::SecondaryOptions so;
  so.size = ButtonSize::small;
  auto* cancel = AppButton::secondary([this] {
    if (ports_.pop) ports_.pop();
  }, QStringLiteral("Cancel"), so);
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setParent(buttonBox_);
  buttons_->addWidget(cancel);
  buttons_->addStretch(1);
}

}  // namespace menu
