/*
 * Builds the page of one drop once, in the constructor, from the drop the holder has as viewed at
 * that moment. No signal of the holder is connected, so a later change there does not reach an
 * open page. The scroll page supplies the column, and the rows go into it from top to bottom:
 * information, teams, recording. The ports give the way back and the player.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/pages/voicemail_drop_details.h"

#include "components/app_bars.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_tile.h"
#include "resources/voicemail_drop_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace voicemail_drop {

namespace S = VoicemailPageStyle;

// Goes through VoicemailDropTileData::of, so length and date read as they do in the list. A
// missing author leaves its place empty between the two bars.
QString VoicemailDropDetails::infoLine(const VoicemailDrop& drop) {
  const VoicemailDropTileData d = VoicemailDropTileData::of(drop);
  return d.duration + QStringLiteral(" | ") + d.createdBy + QStringLiteral(" | ") + d.createdOn;
}

VoicemailDropDetails::VoicemailDropDetails(VoicemailDropBloc* bloc, VoicemailPagePorts ports, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("VoicemailDropDetails"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("VOICEMAIL DROP DETAILS");
  // The action holds its own copy of the function, since `ports` ends with the constructor.
  bar.backAction = [pop = ports.pop] {
    if (pop) pop();
  };
  const ScrollPage frame = buildScrollPage(this, bar, S::pageBackground,
                                           QMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap), S::fieldGap);
  QVBoxLayout* col = frame.column;
  QWidget* body = col->parentWidget();
  // Without a holder or a viewed drop the page is still built, from a default drop.
  const VoicemailDrop drop = bloc && bloc->viewedVoicemailDrop() ? *bloc->viewedVoicemailDrop() : VoicemailDrop{};
  auto label = [&](const QString& text, const AppTextStyle& style, const char* name, bool wrap = false) {
    auto* l = ui::styledLabel(text, style, body, wrap);
    // Names are shown as typed: a drop called "<b>Hi</b>" keeps its tags instead of turning bold.
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QString::fromLatin1(name));
    col->addWidget(l);
    return l;
  };
  label(QStringLiteral("VOICEMAIL DROP INFORMATION"), S::heading(), "infoHeading");
  label(drop.fileName.value_or(QString()), S::tileName(), "name", true);
  label(infoLine(drop), S::tileMeta(), "info", true);
  if (bloc && !bloc->userIsAgent() && !bloc->sharedTeamNames().isEmpty())
    label(QStringLiteral("Shared with : ") + bloc->sharedTeamNames().join(QStringLiteral(", ")), S::body(), "sharedWith", true);
  col->addSpacing(S::sectionGap);
  label(QStringLiteral("VOICEMAIL DROP RECORDING"), S::heading(), "recordingHeading");
  if (bloc && !bloc->previewPath().isEmpty()) col->addWidget(makeDropPlayer(ports, bloc->previewPath(), true, body));
  col->addStretch(1);
}

}  // namespace voicemail_drop
