/*
 * Builds the badge that names a contact's entity, or a placeholder of no height when there is
 * nothing to name. entityWidget asks entityOf for the text and wraps an EntityBox in a holder only
 * if one comes back. Callers get a widget either way, so they can add it to a layout without a
 * null check.
 */
#include "features/dial/presentation/widgets/entity_widget/entity_widget.h"

#include "components/icon.h"
#include "components/style.h"
#include "entities/contact.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <exception>

namespace dial {

std::optional<QString> entityOf(bool hasCall, const std::vector<models::Participant>& participants) {
  if (hasCall || participants.empty()) return std::nullopt;
  const models::Participant& first = participants.front();
  if (first.participantType != models::ParticipantTypeEnum::Contact) return std::nullopt;
  try {
    // Missing data and data that is not a JSON object are both read as an empty record, so they
    // take the same path as a contact without an entity.
    const Json data = first.data.value_or(Json::object());
    const entities::Contact contact = entities::Contact::fromJson(data.is_object() ? data : Json::object());
    if (!contact.entity || contact.entity->isEmpty()) return std::nullopt;
    return contact.entity;
  } catch (const std::exception&) {
    return std::nullopt;  // a record that does not read as a contact names no entity
  }
}

namespace {

class EntityBox : public QWidget {
 public:
  explicit EntityBox(const QString& entity, QWidget* parent) : QWidget(parent) {
    setFixedHeight(AppDialStyle::entityHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, AppDialStyle::entityRight, 0);
    row->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setFixedSize(AppDialStyle::entityIconCell, AppDialStyle::entityIconCell);
    icon->setAlignment(Qt::AlignCenter);
    const int s = AppDialStyle::entityIcon;
    icon->setPixmap(ui::icon(QStringLiteral("assets/images/ic_user24.svg"), s, s));
    row->addWidget(icon);
    auto* text = ui::styledLabel(entity.toUpper(), AppDialText::entity(), this);
    text->setObjectName(QStringLiteral("entity"));
    // The text comes from a contact record, so markup in it is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    row->addWidget(text, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset centres the 1-pixel pen inside the widget. On the bare rect, half of
    // the stroke would fall outside and be clipped.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppDialStyle::entityRadius,
                       AppDialStyle::entityRadius);
    p.fillPath(box, ui::color(AppDialStyle::entityFill));
    p.setPen(QPen(ui::color(AppDialStyle::entityBorder), 1));
    p.drawPath(box);
  }
};

}  // namespace

QWidget* entityWidget(bool hasCall, const std::vector<models::Participant>& participants, QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(QStringLiteral("entity-widget"));
  const auto entity = entityOf(hasCall, participants);
  if (!entity) {
    // Without the fixed height a parent layout could still give the empty holder room.
    holder->setFixedHeight(0);
    return holder;
  }
  holder->setAccessibleName(QStringLiteral("entity-widget"));
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, AppDialStyle::entityGap, 0, AppDialStyle::entityGap);
  column->addWidget(new EntityBox(*entity, holder));
  return holder;
}

}  // namespace dial
