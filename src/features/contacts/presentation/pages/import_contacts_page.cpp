/*
 * Builds the contact picker and keeps its widgets in step with the bloc. Taps and search text go
 * out as events, and each state the bloc reports comes back through one render function, which
 * chooses between list and empty view, refills or re-marks the rows and sets the barrier and the
 * button. The selection is held by the bloc, so rows ask it for their marks. The outer page
 * creates the bloc before the view that refers to it, and posts the load event last, so the view
 * is already listening when contacts arrive.
 */
#include "features/contacts/presentation/pages/import_contacts_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "features/contacts/presentation/pages/choose_contact_type_bottom_sheet.h"
#include "features/contacts/presentation/widgets/import_share_parts.h"
#include "features/contacts/presentation/widgets/selectable_contact_list.h"
#include "resources/import_share_style.h"

namespace contacts {

namespace S = AppImportShareStyle;
namespace T = AppImportShareText;

// One set of ports for the whole process, created at the first call and returned by reference, so
// whatever is assigned to it is seen by all later callers.
ImportSharePorts& ImportSharePorts::program() {
  static ImportSharePorts ports;
  return ports;
}

namespace {

// The 26 letters down the right edge; a tap reports its letter.
class LetterColumn : public QWidget {
 public:
  LetterColumn(std::function<void(const QString&)> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("letterColumn"));
    setFixedWidth(S::letterColumnWidth);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  static QString letterAt(int i) { return QString(QChar(u'A' + i)); }
  // Tops are truncated from the fractional height, so rounding does not add up down the column: at
  // height 530 a cell is 20.38 high, and the last letter starts at 509, not at 500.
  QRect letterRect(int i) const {
    const double h = double(height()) / 26.0;
    return QRect(0, int(i * h), width(), int(h));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(ui::font(T::letter()));
    p.setPen(ui::color(T::letter().color));
    for (int i = 0; i < 26; ++i) p.drawText(letterRect(i), Qt::AlignCenter, letterAt(i));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The inverse of letterRect: at height 520, a release at y 45 gives 2.25, hence index 2 and
    // "C". The clamp is needed because a press that began here can be released above or below the
    // column, and the max avoids dividing by zero at height 0.
    const int i = std::clamp(int(e->position().y() * 26 / std::max(1, height())), 0, 25);
    if (onTap_) onTap_(letterAt(i));
  }

 private:
  std::function<void(const QString&)> onTap_;
};

std::vector<SelectableRow> rowsOf(const std::vector<StoreContact>& contacts) {
  std::vector<SelectableRow> rows;
  rows.reserve(contacts.size());
  for (const StoreContact& c : contacts) rows.push_back({c.id, c.displayName.trimmed(), QString()});
  return rows;
}

}  // namespace

ImportPage::ImportPage(ImportContactsBloc& bloc, ImportSharePorts& ports, QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(ports), text_(new TextController(this)) {
  setObjectName(QStringLiteral("ImportPage"));
  paintWhite(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::gap);
  const QString title = QStringLiteral("IMPORT CONTACTS FROM PHONE");
  auto* header = new KAppBarClose(title, QString(), title, false, this);
  connect(header->closeButton(), &QAbstractButton::clicked, this, [this] {
    if (ports_.dismissPanel) ports_.dismissPanel();
  });
  column->addWidget(header);
  search_ = addIntroAndSearch(
                column, QStringLiteral("You can select up to 50 contacts at a time"), text_,
                [this](const QString& text) { bloc_.add(import_contact::SearchContactsEvent{text}); },
                QStringLiteral("importSearch"), this)
                .search;

  // The list page must be added first: render recognises and selects it by index 0.
  body_ = new QStackedWidget(this);
  auto* full = new QWidget(body_);
  auto* fullColumn = new QVBoxLayout(full);
  fullColumn->setContentsMargins(0, 0, 0, 0);
  fullColumn->setSpacing(0);
  auto* listArea = new QWidget(full);
  auto* grid = new QGridLayout(listArea);
  grid->setContentsMargins(0, 0, 0, 0);
  list_ = new SelectableContactList([this](const QString& id) { return bloc_.isSelected(id); }, listArea);
  // The letters stand where the scroll bar would, beside the rows: over them they would
  // cover the rows' ticks.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->addWidget(list_, 0, 0);
  letters_ = new LetterColumn([this](const QString& l) { jumpToLetter(l); }, listArea);
  grid->addWidget(letters_, 0, 1);
  barrier_ = new QWidget(listArea);
  barrier_->setObjectName(QStringLiteral("loadingBarrier"));
  barrier_->setStyleSheet(QStringLiteral("background:rgba(0,0,0,40)"));
  auto* barrierColumn = new QVBoxLayout(barrier_);
  barrierColumn->addWidget(new AppButtonLoader(36, AppColors::purple, 4, barrier_), 0, Qt::AlignCenter);
  // Laid over both grid columns and created after the list and letters, so it is stacked above
  // them and covers both while visible.
  grid->addWidget(barrier_, 0, 0, 1, 2);
  barrier_->hide();
  fullColumn->addWidget(listArea, 1);
  const TwoButtons buttons = twoButtonPanel(QStringLiteral("Next"), QStringLiteral("Import button"), [this] { next(); },
                                            QStringLiteral("Cancel"), QStringLiteral("Import cancel button"),
                                            [this] {
                                              if (ports_.dismissPanel) ports_.dismissPanel();
                                            },
                                            full);
  next_ = buttons.primary;
  cancel_ = buttons.secondary;
  fullColumn->addWidget(buttons.panel);
  body_->addWidget(full);
  empty_ = noContactsText(body_);
  body_->addWidget(empty_);
  column->addWidget(body_, 1);

  connect(list_, &SelectableContactList::rowTapped, this, [this](const QString& id) {
    // Copied, not referenced, so the list put into the event does not depend on the bloc's state
    // staying as it is.
    const std::vector<StoreContact> shown = contactsOf(bloc_.state());
    if (bloc_.isSelected(id)) bloc_.add(import_contact::RemoveSingleContactEvent{shown, id});
    else bloc_.add(import_contact::SelectSingleContactEvent{shown, id});
  });
  bloc_.listen(this, [this](const ImportContactsState& s) { render(s); });
  // Draws the state the bloc already holds. It comes last because render uses the list, the
  // barrier, the button and the empty view built above.
  render(bloc_.state());
}

// Runs for each reported state. Messages come first, so they appear even when one of the early
// returns below leaves the widgets alone.
void ImportPage::render(const ImportContactsState& state) {
  const std::vector<StoreContact>& shown = contactsOf(state);
  if (const auto* error = std::get_if<ImportContactErrorState>(&state)) AppMessage::showToast(error->message);
  // The flag is set only once a count was shown, so a loaded state without skipped cards leaves
  // the message available for a later one, and repeated loaded states do not show it again.
  if (std::holds_alternative<ImportContactLoadedState>(state) && !toldSkipped_ && bloc_.skippedCards() > 0) {
    toldSkipped_ = true;
    AppMessage::showToast(QStringLiteral("%1 card(s) could not be read and were skipped.").arg(bloc_.skippedCards()));
  }
  // A selection tap passes through a loading state with an empty list: the rows stay as
  // they are and only their marks change.
  const bool selectionStep = std::holds_alternative<ImportContactLoadingState>(state) && shown.empty() &&
                             !list_->rowsModel()->rows().empty() && body_->currentIndex() == 0;
  if (selectionStep) return;
  // The barrier and "Next" belong to the list page, which is hidden here, so they are left as they
  // were until contacts are shown again.
  if (shown.empty()) {
    body_->setCurrentWidget(empty_);
    return;
  }
  body_->setCurrentIndex(0);
  const auto& rows = list_->rowsModel()->rows();
  // Same ids in the same order means only the marks can need repainting. Sizes are compared first,
  // which keeps shown[i] in range: a, b against a, c stops as different at index 1 and the rows
  // are replaced.
  bool same = rows.size() == shown.size();
  for (size_t i = 0; same && i < rows.size(); ++i) same = rows[i].id == shown[i].id;
  if (same) list_->rowsModel()->refreshSelection();
  else list_->rowsModel()->setRows(rowsOf(shown));
  barrier_->setVisible(std::holds_alternative<ImportContactLoadingState>(state));
  next_->setEnabled(!bloc_.selectedContactIds().isEmpty());
}

// The bloc's map gives the row for a letter. A letter without an entry leaves the list where it
// is.
void ImportPage::jumpToLetter(const QString& letter) {
  const auto& index = bloc_.letterIndexMap();
  const auto it = index.find(letter);
  if (it == index.end()) return;
  list_->jumpToRow(it->second);
}

void ImportPage::next() {
  // Checked before anything opens, so a selection over the limit keeps the panel and its marks.
  // Exactly kMaxContactsAtATime still passes.
  if (bloc_.selectedContactIds().size() > kMaxContactsAtATime) {
    AppMessage::showToast(selectUpToText());
    return;
  }
  // The sheet is opened over the top-level window, not over this page, because the panel holding
  // the page is dismissed below. Its height is limited to 70 %: 560 in a window 800 high.
  QWidget* window = this->window();
  auto* sheet = new ChooseContactTypeBottomSheet(bloc_.selectedContacts(), ports_);
  const int maxHeight = int(window->height() * 0.7);
  sheet_ = AppPages::openBottomSheet(sheet, window, QStringLiteral("IMPORT CONTACTS AS"), maxHeight);
  // The layer exists only once the sheet has been opened, so it is handed over afterwards.
  sheet->setLayer(sheet_);
  // The panel closes under the open sheet.
  if (ports_.dismissPanel) ports_.dismissPanel();
}

ImportContactsPage::ImportContactsPage(ImportSharePorts& ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ImportContactsPage"));
  // Without a store port the bloc receives a null store. The port gets this widget as the window
  // for its file choice.
  auto store = ports.contactsStore ? ports.contactsStore(this) : nullptr;
  bloc_ = new ImportContactsBloc(std::move(store), this);
  page_ = new ImportPage(*bloc_, ports, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(page_);
  // After the panel is on screen: the store may ask which files to read.
  QMetaObject::invokeMethod(this, [this] { bloc_->add(import_contact::LoadContactsEvent{}); }, Qt::QueuedConnection);
}

}  // namespace contacts
