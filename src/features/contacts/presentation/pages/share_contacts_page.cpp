/*
 * Lets the user pick private contacts and send them for sharing in one go. The selection lives in
 * the bloc: the list, the toggle and the Share button ask it, and taps send events that change it.
 * States come back through render, which updates the view, and react, which handles the waiting
 * dialog, the toasts and the panel. ShareContacts builds the bloc and the page and then loads the
 * contacts. The page holds the bloc and the ports by reference, so both must outlive it.
 */
#include "features/contacts/presentation/pages/share_contacts_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "features/contacts/presentation/widgets/import_share_parts.h"
#include "features/contacts/presentation/widgets/selectable_contact_list.h"
#include "resources/import_share_style.h"

namespace contacts {

namespace S = AppImportShareStyle;
namespace T = AppImportShareText;

namespace {
// The trim covers a missing name part: first name "Ann" without a last name gives "Ann " and then
// "Ann". With neither part the name is empty.
std::vector<SelectableRow> rowsOf(const std::vector<entities::Contact>& contacts) {
  std::vector<SelectableRow> rows;
  rows.reserve(contacts.size());
  for (const entities::Contact& c : contacts)
    rows.push_back({c.id, (c.firstName.value_or(QString()) + QLatin1Char(' ') + c.lastName.value_or(QString())).trimmed(),
                    c.companyName.value_or(QString())});
  return rows;
}
}  // namespace

ShareContactsPage::ShareContactsPage(ShareContactsBloc& bloc, TextController* searchController, ImportSharePorts& ports,
                                     QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(ports), text_(searchController) {
  setObjectName(QStringLiteral("ShareContactsPage"));
  paintWhite(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::gap);
  const QString title = QStringLiteral("SHARE WITH ORGANIZATION");
  auto* header = new KAppBarClose(title, QString(), title, true, this);
  connect(header->closeButton(), &QAbstractButton::clicked, this, [this] {
    if (ports_.dismissPanel) ports_.dismissPanel();
  });
  column->addWidget(header);
  // Typing changes nothing here directly: the text goes to the bloc, and what to show comes back
  // as a state.
  search_ = addIntroAndSearch(
                column,
                QStringLiteral("These are your private contacts. Select upto 50 contacts to change the sharing type from "
                               "\"private\" to \"share with organisation\"."),
                text_, [this](const QString& text) { bloc_.add(share_contact::SearchContactsEvent{text}); },
                QStringLiteral("shareSearch"), this)
                .search;

  body_ = new QStackedWidget(this);
  auto* full = new QWidget(body_);
  auto* fullColumn = new QVBoxLayout(full);
  fullColumn->setContentsMargins(0, 0, 0, 0);
  fullColumn->setSpacing(0);
  toggle_ = new QPushButton(full);
  toggle_->setObjectName(QStringLiteral("selectToggle"));
  toggle_->setFlat(true);
  toggle_->setCursor(Qt::PointingHandCursor);
  toggle_->setFont(ui::font(T::toggle()));
  toggle_->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;text-align:left;padding:6px %2px}")
                             .arg(ui::color(T::toggle().color).name())
                             .arg(S::sideMargin));
  connect(toggle_, &QPushButton::clicked, this, [this] {
    // Compares counts: with 12 shown and 12 selected the tap clears, with 12 shown and 5 selected
    // it selects the rest. render picks the label by the same test, so the two must change
    // together.
    const std::vector<entities::Contact> shown = contactsOf(bloc_.state());
    if (int(shown.size()) == bloc_.selectedContactIds().size()) bloc_.add(ClearAllContactEvent{shown});
    else bloc_.add(SelectAllContactEvent{shown});
  });
  fullColumn->addWidget(toggle_, 0, Qt::AlignLeft);
  // The list asks the bloc by id whether a row is selected, which is why render has to tell it to
  // refresh after a change.
  list_ = new SelectableContactList([this](const QString& id) { return bloc_.isSelected(id); }, full);
  fullColumn->addWidget(list_, 1);
  // Must be added first, because render reaches this page by index 0.
  body_->addWidget(full);
  empty_ = noContactsText(body_);
  body_->addWidget(empty_);
  column->addWidget(body_, 1);

  const TwoButtons buttons = twoButtonPanel(QStringLiteral("Share"), QStringLiteral("Share button"), [this] { share(); },
                                            QStringLiteral("Cancel"), QStringLiteral("Share cancel button"),
                                            [this] {
                                              if (ports_.dismissPanel) ports_.dismissPanel();
                                            },
                                            this);
  panel_ = buttons.panel;
  share_ = buttons.primary;
  cancel_ = buttons.secondary;
  column->addWidget(panel_);
  column->addSpacing(S::bottomStrip);

  // The bloc's present selection decides whether the tap adds or removes. The shown contacts are
  // copied before the event is sent, so they do not depend on the state that the event may
  // replace.
  connect(list_, &SelectableContactList::rowTapped, this, [this](const QString& id) {
    const std::vector<entities::Contact> shown = contactsOf(bloc_.state());
    if (bloc_.isSelected(id)) bloc_.add(share_contact::RemoveSingleContactEvent{shown, id});
    else bloc_.add(share_contact::SelectSingleContactEvent{shown, id});
  });
  bloc_.listen(this, [this](const ShareContactState& s) {
    render(s);
    react(s);
  });
  // Draws the state the bloc already holds without going through react, so opening the page brings
  // up no dialog or toast.
  render(bloc_.state());
}

// The limit is checked at the press: a selection of exactly kMaxContactsAtATime goes through,
// while one more gets a toast and nothing is sent. The selection stays as it is, so the user can
// take some out.
void ShareContactsPage::share() {
  if (bloc_.selectedContactIds().size() > kMaxContactsAtATime) {
    AppMessage::showToast(selectUpToText());
    return;
  }
  bloc_.add(ShareContactsEvent{contactsOf(bloc_.state())});
}

void ShareContactsPage::render(const ShareContactState& state) {
  const bool lists = showsList(state);
  const std::vector<entities::Contact>& shown = contactsOf(state);
  // The button panel depends on the kind of state and not on the number of contacts. A list state
  // without contacts, such as a search with no hits, shows the empty text and keeps the buttons.
  // Both settings come before the early return so that they hold for that view too.
  panel_->setVisible(lists);
  share_->setEnabled(!bloc_.selectedContactIds().isEmpty());
  if (!lists || shown.empty()) {
    body_->setCurrentWidget(empty_);
    return;
  }
  body_->setCurrentIndex(0);
  const bool all = int(shown.size()) == bloc_.selectedContactIds().size();
  toggle_->setText(all ? QStringLiteral("Clear All") : QStringLiteral("Select all"));
  const auto& rows = list_->rowsModel()->rows();
  // The sizes are compared first, so the loop can index both lists. The same ids in the same order
  // mean that the rows can stay and just the selection is redrawn; a different list, as after a
  // search, replaces them.
  bool same = rows.size() == shown.size();
  for (size_t i = 0; same && i < rows.size(); ++i) same = rows[i].id == shown[i].id;
  if (same) list_->rowsModel()->refreshSelection();
  else list_->rowsModel()->setRows(rowsOf(shown));
}

void ShareContactsPage::react(const ShareContactState& state) {
  if (std::holds_alternative<ShareContactLoadingState>(state)) {
    // Remembers which window got the waiting dialog, so that it is taken off the same one even if
    // the page has moved by the time the answer comes. If that window is gone, the current one is
    // used.
    window_ = window();
    AppPages::loader(window(), QString());
  } else if (std::holds_alternative<ShareContactSuccessState>(state)) {
    // The dialog comes down first and the panel is dismissed last, because dismissing may take
    // this page away.
    AppPages::loaderHide(window_ ? window_.data() : window());
    AppMessage::showToast(sharedText());
    if (ports_.contactsChanged) ports_.contactsChanged();
    if (ports_.dismissPanel) ports_.dismissPanel();
  } else if (const auto* error = std::get_if<ShareContactErrorState>(&state)) {
    // A failure takes down the dialog and shows the message but leaves the panel open, so the user
    // can try again.
    AppPages::loaderHide(window_ ? window_.data() : window());
    AppMessage::showToast(error->message);
  }
}

ShareContacts::ShareContacts(std::vector<entities::Contact> contacts, ImportSharePorts& ports, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ShareContacts"));
  // Without a shareUseCase port the bloc is given null. The contacts are not moved here, since the
  // load event below still needs them.
  bloc_ = new ShareContactsBloc(contacts, ports.shareUseCase ? ports.shareUseCase() : nullptr, this);
  page_ = new ShareContactsPage(*bloc_, new TextController(this), ports, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(page_);
  // Sent last, when the page is already listening, so the page sees the state it leads to. This is
  // the final use of the contacts, hence the move.
  bloc_->add(share_contact::LoadContactsEvent{std::move(contacts)});
}

}  // namespace contacts
