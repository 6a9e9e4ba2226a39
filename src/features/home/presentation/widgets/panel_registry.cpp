/*
 * Turns an application state into the widget for its slide-up panel. A fixed table decides which
 * state kinds open a panel and how high it is, and a process-wide map holds the builders that
 * features register. Building tries the registered builder, then the view carried by the state,
 * then a placeholder named from the table.
 */
#include "features/home/presentation/widgets/panel_registry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "components/app_bars.h"
#include "components/style.h"
#include "components/widget_view.h"

namespace home {

using K = bloc::AppStateKind;

namespace {
std::map<K, PanelContent>& contents() {
  static std::map<K, PanelContent> m;
  return m;
}

QWidget* placeholder(const PanelEntry& e, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("panelPlaceholder"));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new KAppBarClose(QString::fromUtf8(e.content), QString(), QString(), false, w));
  auto* hint = new QLabel(QStringLiteral("This panel arrives with its feature."), w);
  hint->setObjectName(QStringLiteral("placeholderHint"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setFont(ui::font(AppHomeText::placeholderHint()));
  QPalette pal = hint->palette();
  pal.setColor(QPalette::WindowText, ui::color(AppHomeStyle::placeholderInk));
  hint->setPalette(pal);
  col->addWidget(hint, 1);
  return w;
}
}  // namespace

// The kind identifies a row, not the content name: two rows share
// "CallDetailsHistoricalSummaryBottomPanel" but use 0.85 and 0.8 of the height. In a window 1000
// high those are 850 and 800.
const std::vector<PanelEntry>& PanelRegistry::table() {
  static const std::vector<PanelEntry> t = {
      {K::ShowAdd2Call, "AddOrCallBottomSheet", 0.8},
      {K::ShowTransferCall, "TransferCallBottomSheet", 0.8},
      {K::ShowAiAssistCall, "CallDetailsHistoricalSummaryBottomPanel", 0.85},
      {K::ShowAddNote, "NotesBottomSheet", 0.8},
      {K::ShowAudioSetting, "AudioSettingsBottomSheet", 0.8},
      {K::ShowDeskPhoneNotePanel, "DeskPhoneNotesBottomSheet", 0.8},
      {K::ShowKeyboardCall, "CallKeypad", 0.8},
      {K::ShowSelectDefaultContactCall, "DefaultContactPanel", 0.6},
      {K::ShowSlidingBoxTeam, "TeamFilterSelectPanelWithProvider", 0.8},
      {K::ShowSlidingBoxContact, "ContactFilterSelectPanelWithProvider", 0.8},
      {K::ShowSlidingBoxBulkContactSharing, "ShareContacts", 0.85},
      {K::ShowSlidingBoxImportContact, "ImportContactsPage", 0.8},
      {K::ShowParticipantsCall, "ParticipantInfo", 0.8},
      {K::ShowTranscriptionSlidingBox, "CallDetailsTranscriptionBottomPanel", 0.8},
      {K::ShowHistoricalSummarySlidingBox, "CallDetailsHistoricalSummaryBottomPanel", 0.8},
  };
  return t;
}

// The result points into the static table, so it stays valid and must not be deleted; null means
// the kind opens no panel.
const PanelEntry* PanelRegistry::entry(K kind) {
  for (const PanelEntry& e : table())
    if (e.kind == kind) return &e;
  return nullptr;
}

// A later registration replaces the earlier one. The kind is not checked against the table, and
// build returns null for a kind without a row even if content is registered.
void PanelRegistry::registerContent(K kind, PanelContent content) { contents()[kind] = std::move(content); }
void PanelRegistry::clearContent(K kind) { contents().erase(kind); }

QWidget* PanelRegistry::build(const bloc::AppState& state, QWidget* parent) {
  const PanelEntry* e = entry(state.kind);
  if (!e) return nullptr;
  // Calling an empty std::function throws, hence the test of it->second. A builder that returns
  // null falls through to the next source.
  if (auto it = contents().find(state.kind); it != contents().end() && it->second) {
    if (QWidget* w = it->second(state, parent)) return w;
  }
  if (QWidget* w = ui::buildView(state.common.panel, parent)) return w;
  return placeholder(*e, parent);
}

// Works on copies, so the states stay untouched. States that differ only in missedCallCount, say 2
// and 3, compare equal; a new field that panels do not read must be reset here too, or its changes
// will count as differences.
bool PanelRegistry::sameOwnFields(const bloc::AppState& a, const bloc::AppState& b) {
  auto strip = [](bloc::AppState s) {
    s.common.voicemailUnreadCount = 0;
    s.common.messageUnreadCount = 0;
    s.common.missedCallCount = 0;
    s.common.callBadge = bloc::CallBadgeKind::none;
    return s;
  };
  return strip(a) == strip(b);
}

}  // namespace home
