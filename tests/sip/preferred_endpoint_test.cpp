// The preferred endpoint a digest realm names: only ever a host, on the fixed
// port and path.

#include "sip/socket_transport.h"

#include "qstring_printer.h"
#include "transports/fake_socket.h"

#include <gtest/gtest.h>

namespace {

TEST(PreferredEndpoint, TheRealmIsOnlyEverTheHost) {
  struct Case {
    const char* realm;
    const char* url;  // none when refused
  };
  const Case cases[] = {
      {"eu1.example.com", "wss://eu1.example.com:19306/ws"},
      {"127.0.0.1", "wss://127.0.0.1:19306/ws"},
      {"evil.net/x", nullptr},
      {"evil.net:443", nullptr},
      {"user@evil.net", nullptr},
      {"evil.net?x=1", nullptr},
      {"a b", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    sip::SocketTransport t({std::make_shared<kqtest::FakeSocket>()}, {});
    t.setPreferredEndpoint(c.realm);
    if (!c.url) {
      EXPECT_EQ(t.preferredSocket(), nullptr) << c.realm;
      continue;
    }
    ASSERT_NE(t.preferredSocket(), nullptr) << c.realm;
    EXPECT_EQ(t.preferredSocket()->url(), QString(c.url));
  }
}

}  // namespace
