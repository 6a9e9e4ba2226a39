#pragma once
// The configuration of the SIP user agent: the settings it runs with, and the
// checks that turn what the call manager hands over into those settings.

#include "sip/constants.h"
#include "sip/enums.h"
#include "sip/ordered_map.h"
#include "sip/transport_type.h"
#include "sip/transports/sip_ua_socket_interface.h"
#include "sip/uri.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sip {

using SocketList = std::vector<std::shared_ptr<SIPUASocketInterface>>;

// The stack's own product text, used when the application gives none.
inline const QString kDefaultUserAgent = QStringLiteral("Kestrelio SIP " KQ_VERSION);

struct Settings {
  Settings();

  std::optional<QString> authorization_user;
  std::optional<QString> password;
  std::optional<QString> realm;
  std::optional<QString> ha1;
  std::optional<QString> display_name;
  std::optional<URI> uri;
  std::optional<URI> contact_uri;
  QString user_agent = kDefaultUserAgent;
  std::optional<QString> instance_id;
  bool use_preloaded_route = false;
  bool session_timers = true;
  SipMethod session_timers_refresh_method = SipMethod::UPDATE;
  // Seconds as configured; the user agent turns it into milliseconds.
  int no_answer_timeout = 62;
  // "register" is a C++ keyword.
  std::optional<bool> register_ = true;
  int register_expires = 300;
  std::optional<URI> registrar_server;
  std::optional<QStringList> register_extra_headers;
  std::optional<ParamMap> register_extra_contact_uri_params;
  DtmfMode dtmf_mode = DtmfMode::INFO;
  std::optional<TransportType> transport_type;
  SocketList sockets;
  int connection_recovery_max_interval = 30;
  int connection_recovery_min_interval = 2;
  // 12 random characters and ".invalid", made with the record.
  QString via_host;
  std::optional<QString> call_id_prefix;
  std::optional<QString> hostport_params;
  int ice_gathering_timeout = 800;
  // The secure WebSocket URL of the service's SIP server: outgoing INVITEs address
  // its host and port (19306 when it names none). Defaults to the first socket's URL.
  std::optional<QString> sip_websocket_endpoint;
};

namespace config {

// What the call manager hands to the user agent: every value optional, the URIs
// as text. load() checks it and copies what it accepts into the settings.
struct Given {
  std::optional<SocketList> sockets;
  std::optional<QString> uri;
  std::optional<TransportType> transport_type;
  std::optional<QString> authorization_user;
  std::optional<QString> user_agent;
  std::optional<int> connection_recovery_max_interval;
  std::optional<int> connection_recovery_min_interval;
  std::optional<QString> contact_uri;
  std::optional<QString> display_name;
  std::optional<QString> instance_id;
  std::optional<int> no_answer_timeout;
  std::optional<bool> session_timers;
  std::optional<SipMethod> session_timers_refresh_method;
  std::optional<QString> password;
  std::optional<QString> realm;
  std::optional<QString> ha1;
  std::optional<bool> register_;
  std::optional<int> register_expires;
  std::optional<QString> registrar_server;
  std::optional<QStringList> register_extra_headers;
  std::optional<ParamMap> register_extra_contact_uri_params;
  std::optional<bool> use_preloaded_route;
  std::optional<DtmfMode> dtmf_mode;
  std::optional<int> ice_gathering_timeout;
  std::optional<QString> sip_websocket_endpoint;
};

using Checker = std::function<void(const Given&, Settings&)>;

// The checks by setting name, in the order they run.
struct Checks {
  std::vector<std::pair<QString, Checker>> mandatory;
  std::vector<std::pair<QString, Checker>> optional;
  static const Checks& instance();
};

// Runs every mandatory check, then every optional one. Throws the first
// ConfigurationError (or TypeError for a socket list holding no socket).
void load(const Given& given, Settings& target);

}  // namespace config
}  // namespace sip
