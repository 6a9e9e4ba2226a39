/*
 * Keeps two contracts by throwing: a Call-ID cannot be read before it was stored, and an error
 * message is constructed only with 0 <= start <= end.
 */
#include "sip/grammar/parsed_data.h"

#include <stdexcept>

namespace sip {

const QString& ParsedData::call_id() const {
  if (!call_id_) throw std::logic_error("call_id has not been parsed");
  return *call_id_;
}

ParserErrorMessage::ParserErrorMessage(int e, QString m, int s) : end(e), message(std::move(m)), start(s) {
  if (end < 0) throw std::out_of_range("end");
  if (start < 0 || start > end) throw std::out_of_range("start");
}

}  // namespace sip
