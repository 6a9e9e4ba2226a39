#pragma once
// Every document the operations send, as their callers send them: each query and
// subscription with its stored selection, its own map or its callers' maps.

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "recording_client.h"

#include <utility>
#include <vector>

namespace graphql::testing {

struct NamedDocument {
  QString name;
  QString text;   // the document text the operation builds
  Json variables;
};

inline std::vector<NamedDocument> allDocuments() {
  using std::nullopt;
  RecordingClient client;
  OperationError offline;
  offline.kind = OperationError::Kind::network;
  client.next.error = offline;
  ScopedClientOverride scope(&client);
  std::vector<NamedDocument> out;
  auto q = [&](const char* name, auto task) {
    try {
      (void)await(std::move(task));
    } catch (const OperationFailure&) {
    }
    out.push_back({QString::fromLatin1(name), client.queries.back().document, client.queries.back().variables});
  };
  namespace f = fieldmaps;
  q("callLogs", Query::callLogs(nullopt));
  q("queueLogs", Query::queueLogs(nullopt));
  q("queueVoicemails", Query::queueVoicemails(QStringLiteral("i"), f::queueVoicemails()));
  q("callSummary", Query::callSummary(QStringLiteral("i"), nullopt, nullopt));
  q("callSummaryList", Query::callSummaryList(nullopt));
  q("getCallRecordingUrl", Query::getCallRecordingUrl(QStringLiteral("c")));
  q("findNoteBySessionId", Query::findNoteBySessionId(QStringLiteral("s")));
  q("categories", Query::categories(nullopt, f::categories()));
  q("liveCalls", Query::liveCalls(nullopt, f::liveCalls()));
  q("myCallBySipOrOrvixCallId", Query::myCallBySipOrOrvixCallId(nullopt, f::callIdData()));
  q("company", Query::company());
  q("user (signed-in user)", Query::user(QStringLiteral("u"), f::signedInUser()));
  q("user (profile)", Query::user(QStringLiteral("u"), f::userProfile()));
  q("userPresenceStatus", Query::userPresenceStatus(QStringList{QStringLiteral("u")}));
  q("usersList", Query::usersList(nullopt, 0, 1000, f::teammates()));
  q("teams (stored)", Query::teams(InputTeamFilterInput()));
  q("teams (team map)", Query::teams(InputTeamFilterInput(), f::teams()));
  q("team", Query::team(QStringLiteral("t")));
  q("clientConnector", Query::clientConnector(QStringLiteral("c")));
  q("getCrmSettings", Query::getCrmSettings());
  q("contact", Query::contact(QStringLiteral("c")));
  q("contactsByPhoneNumber", Query::contactsByPhoneNumber(QStringLiteral("1"), 0));
  q("contacts", Query::contacts(QStringLiteral("a")));
  q("contactsWithFilter (stored)", Query::contactsWithFilter(nullopt, 10, 0, nullopt));
  q("contactsWithFilter (count)", Query::contactsWithFilter(nullopt, nullopt, nullopt, nullopt, f::contactCount()));
  q("contactTypeById", Query::contactTypeById(QStringLiteral("c"), f::contactType()));
  q("getContactEntities", Query::getContactEntities(f::contactEntities()));
  q("contactMapByIds", Query::contactMapByIds(QStringList{QStringLiteral("c")}, f::contactMap()));
  q("voicemails", Query::voicemails(nullopt, 20, f::voicemailPage()));
  q("getUnreadVoicemailCount", Query::getUnreadVoicemailCount());
  q("listUserVoiceMailDrop", Query::listUserVoiceMailDrop(nullopt));
  q("fetchVoiceMailDrop", Query::fetchVoiceMailDrop(nullopt, f::voicemailDrop()));
  q("getSoundFile", Query::getSoundFile(nullopt, f::soundFile()));
  q("campaigns", Query::campaigns(nullopt, 0, f::campaignPage()));
  q("campaignCallList", Query::campaignCallList(nullopt, QStringLiteral("c"), 0, f::campaignCalls()));
  q("campaignUpcomingCallContacts", Query::campaignUpcomingCallContacts(QStringLiteral("c"), 0, f::upcomingContacts()));
  q("userLocations", Query::userLocations(nullopt));
  q("searchSuggestions", Query::searchSuggestions(QStringLiteral("a"), QStringList{QStringLiteral("USA")}));
  q("place", Query::place(QStringLiteral("p")));
  auto s = [&](const char* name, const auto& stream) {
    out.push_back({QString::fromLatin1(name), stream.document(), stream.variables()});
  };
  s("callCreated", Subscription::callCreated(QStringLiteral("c")));
  s("deskphoneCallCreated", Subscription::deskphoneCallCreated(QStringLiteral("c")));
  s("presenceUpdated", Subscription::presenceUpdated(QStringLiteral("c")));
  s("voicemailCreated", Subscription::voicemailCreated(QStringLiteral("u")));
  s("smsCreated", Subscription::smsCreated(QStringLiteral("u"), f::smsCreated()));
  return out;
}

}  // namespace graphql::testing
