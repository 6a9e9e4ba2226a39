#pragma once
// What requests and replies read of the user agent that sends them: its
// settings and its own contact. The user agent implements it.

#include "sip/config.h"
#include "sip/name_addr_header.h"

namespace sip {

class UserAgentView {
 public:
  virtual ~UserAgentView() = default;
  virtual const Settings& configuration() const = 0;
  virtual const Contact& contact() const = 0;
};

}  // namespace sip
