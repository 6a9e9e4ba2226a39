// The one irregular getter of the desk-phone input: the creation time as text with
// the fraction cut to milliseconds.
#include "graphql/create_desk_phone_call_input.h"

#include "graphql/schema_types.h"

namespace graphql {

std::optional<QString> deskPhoneCreatedAtText(const Json* v) {
  if (detail::absent(v)) return std::nullopt;
  if (!v->is_string()) detail::throwType("createdAt", "text", v);
  const QString text = core::qstr(*v);
  const qsizetype dot = text.indexOf(u'.');
  if (dot < 0) return text;
  // Whatever follows the first three fraction digits (more digits, a "Z", an
  // offset, further pieces) is dropped; a shorter fraction is kept whole.
  const QStringView fraction = QStringView(text).mid(dot + 1);
  qsizetype keep = 0;
  while (keep < 3 && keep < fraction.size() && fraction[keep].isDigit()) ++keep;
  return text.left(dot) + u'.' + fraction.left(keep).toString() + u'Z';
}

std::optional<QString> InputCreateDeskPhoneCallInput::createdAt() const {
  return deskPhoneCreatedAtText(detail::member(map_, "createdAt"));
}

}  // namespace graphql
