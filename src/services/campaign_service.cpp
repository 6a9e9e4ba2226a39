/*
 * Turns campaign requests into GraphQL operations and their answers into the application's own
 * campaign and call records. The three list readers go to the network past the cache and treat a
 * failed request as an empty list, so a caller cannot tell failure from no results. Start, stop
 * and delete take the opposite line: a thrown failure and an answer with success false both reach
 * the caller as exceptions. Joining a call first checks the mode, then looks up the signed-in user
 * as manager, and hands a refusal back as a value. Nothing is kept between calls.
 */
#include "services/campaign_service.h"

#include "graphql/conversions/feature_records.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/service_support.h"

namespace services {

using graphql::FetchPolicy;

QCoro::Task<std::vector<entities::Campaign>> CampaignService::getCampaigns(CampaignFilter f) {
  try {
    console(QStringLiteral("limit: %1, offset: %2").arg(kCampaignPage).arg(f.offset));
    const bool hasSearch = f.search && !f.search->isEmpty();
    std::optional<graphql::InputCampaignsFilterInput> filter;
    // With no criterion given the filter stays null, which is different from sending an empty
    // filter object. An empty search text alone does not count as a criterion.
    if (f.isActive || f.isDraft || hasSearch || f.startDate || f.endDate) {
      graphql::InputCampaignsFilterInput::Args args;
      args.isActive = f.isActive;
      args.isDraft = f.isDraft;
      args.search = f.search;
      // The duration input takes both ends as ISO 8601 texts, so it is built only when both dates
      // are present.
      if (f.startDate && f.endDate) {
        args.duration = graphql::InputCampaignDuration({f.startDate->toIso8601String(), f.endDate->toIso8601String()});
      }
      filter = graphql::InputCampaignsFilterInput(args);
    }
    std::optional<graphql::CampaignListResult> answer;
    // This inner try covers the request alone. A failure there is logged and leaves the answer
    // null, which yields an empty list below. An exception from building the filter or converting
    // a record misses it, lands in the outer catch and is raised to the caller.
    try {
      const auto options = withPolicy<graphql::CustomQueryOptions<graphql::CampaignListResult>>(FetchPolicy::networkOnly);
      answer = co_await graphql::Query::campaigns(filter, f.offset, graphql::fieldmaps::campaignPage(), options);
    } catch (const std::exception& e) {
      console(QStringLiteral("error ") + errorText(e));
    }
    std::vector<entities::Campaign> out;
    // The data list is itself optional here, so both the answer and its data must be present
    // before the loop may dereference them.
    if (answer && answer->data) {
      for (const graphql::Campaign& c : *answer->data) out.push_back(conversions::campaignFromGraphql(c));
    }
    co_return out;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error in getCampaigns: ") + errorText(e));
    throw;
  }
}

QCoro::Task<std::vector<campaigns::CampaignCall>> CampaignService::getCampaignCallList(QString campaignId, qint64 offset,
                                                                            std::optional<QString> outcome,
                                                                            std::optional<bool> pastCalls) {
  graphql::InputCampaignCallListFilterInput::Args args;
  args.outcome = outcome;
  args.pastCalls = pastCalls;
  std::optional<graphql::CampaignCallListResult> answer;
  try {
    // The filter is built and sent even when outcome and pastCalls are both null, unlike in
    // getCampaigns, where the filter may be left out.
    const graphql::InputCampaignCallListFilterInput filter(args);
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::CampaignCallListResult>>(FetchPolicy::networkOnly);
    answer = co_await graphql::Query::campaignCallList(filter, campaignId, offset, graphql::fieldmaps::campaignCalls(),
                                                       options);
  } catch (const std::exception& e) {
    console(QStringLiteral("error ") + errorText(e));
    co_return std::vector<campaigns::CampaignCall>{};
  }
  std::vector<campaigns::CampaignCall> out;
  if (answer) {
    // Records are carried over by way of JSON: the GraphQL type writes itself out and the campaign
    // type reads that back. The field names of the two must therefore agree. The loop stands
    // outside the try, so a record that cannot be read raises instead of shortening the list.
    for (const graphql::ContactCallDetails& c : answer->data) out.push_back(campaigns::CampaignCall::fromJson(c.toJson()));
  }
  co_return out;
}

// Works like getCampaignCallList but without a filter: a failed request gives an empty list, while
// a record that fromJson rejects raises to the caller.
QCoro::Task<std::vector<campaigns::UpcomingCall>> CampaignService::fetchCampaignUpcomingCallContacts(QString campaignId,
                                                                                          qint64 offset) {
  std::optional<graphql::CampaignUpcomingCallContactsResult> answer;
  try {
    const auto options =
        withPolicy<graphql::CustomQueryOptions<graphql::CampaignUpcomingCallContactsResult>>(FetchPolicy::networkOnly);
    answer = co_await graphql::Query::campaignUpcomingCallContacts(campaignId, offset, graphql::fieldmaps::upcomingContacts(),
                                                                   options);
  } catch (const std::exception& e) {
    console(QStringLiteral("error ") + errorText(e));
    co_return std::vector<campaigns::UpcomingCall>{};
  }
  std::vector<campaigns::UpcomingCall> out;
  if (answer) {
    for (const graphql::UpcomingContactsDetails& c : answer->data) out.push_back(campaigns::UpcomingCall::fromJson(c.toJson()));
  }
  co_return out;
}

namespace {

// A refusal is no success: the campaigns feature would take it for done.
void requireSuccess(const graphql::GenericResult& answer, const char* what) {
  // The verb is put into the message, so "stop" gives "The back end refused to stop the campaign".
  // Callers invoke this inside their try block, which gets the refusal logged before it is raised
  // again.
  if (!answer.success) throw std::runtime_error(std::string("The back end refused to ") + what + " the campaign");
}

}  // namespace

QCoro::Task<bool> CampaignService::startCampaign(QString campaignId) {
  try {
    graphql::GenericResult answer;
    // A failed request is logged here and once more by the outer catch, while a refusal from
    // requireSuccess passes only through the outer one.
    try {
      answer = co_await graphql::Mutation::startCampaign(campaignId);
    } catch (const std::exception& e) {
      console(QStringLiteral("Start campaign error: ") + errorText(e));
      throw;
    }
    requireSuccess(answer, "start");
    // Reached only after requireSuccess let the answer through, so the value is true whenever the
    // task completes without an exception.
    co_return answer.success;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error in startCampaign: ") + errorText(e));
    throw;
  }
}

QCoro::Task<bool> CampaignService::stopCampaign(QString campaignId) {
  try {
    const graphql::GenericResult answer = co_await graphql::Mutation::stopCampaign(campaignId);
    requireSuccess(answer, "stop");
    co_return answer.success;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error in stopCampaign: ") + errorText(e));
    throw;
  }
}

QCoro::Task<bool> CampaignService::deleteCampaign(QString campaignId) {
  try {
    const graphql::GenericResult answer = co_await graphql::Mutation::deleteCampaign(campaignId);
    requireSuccess(answer, "delete");
    co_return answer.success;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error in deleteCampaign: ") + errorText(e));
    throw;
  }
}

QCoro::Task<std::pair<bool, std::optional<QString>>> CampaignService::initiateMWB(QString destCallId,
                                                                                  QString callerIdName,
                                                                                  QString callerId, QString mode) {
  // Barging is audible to both parties: only an explicit "Barge" may lead to it.
  const QString folded = mode.toLower();
  // Left without an initial value on purpose of the branches below: each one either assigns it or
  // throws, and a new branch must do the same.
  graphql::CallMode callMode;
  if (folded == u"monitor") {
    callMode = graphql::CallMode::MONITOR;
  } else if (folded == u"whisper") {
    callMode = graphql::CallMode::WHISPER;
  } else if (folded == u"barge") {
    callMode = graphql::CallMode::BARGE;
  } else {
    // Thrown before the first co_await, so neither the user lookup nor the mutation has run. As
    // this is a coroutine, the exception surfaces when the caller awaits the task.
    throw std::invalid_argument("Unknown monitoring mode: " + mode.toStdString());
  }
  const std::optional<QString> managerId = co_await currentUserId();
  graphql::InputMWBInput::Args args;
  args.callerId = callerId;
  args.callerIdName = callerIdName;
  // A missing or empty user id leaves managerId unset in the input, and the mutation is sent all
  // the same.
  if (managerId && !managerId->isEmpty()) args.managerId = managerId;
  args.destCallId = destCallId;
  args.mode = callMode;
  const graphql::InputMWBInput input(args);
  const graphql::GenericStringValueResult answer = co_await graphql::Mutation::initiateMWB(input, graphql::fieldmaps::mwbStart());
  std::optional<QString> message;
  // Only the first error's text is passed on. Unlike the start, stop and delete calls, success
  // false is returned with that text rather than raised, so the caller has to look at the first
  // member of the pair.
  if (answer.errors && !answer.errors->empty()) message = answer.errors->front().message;
  co_return std::make_pair(answer.success, message);
}

}  // namespace services
