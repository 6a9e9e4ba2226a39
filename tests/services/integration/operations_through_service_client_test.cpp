// The GraphQL operations' round trip against the GraphQL test server, every query,
// error answer and subscription going through the program's own client.

#include "service_client_under_test.h"

#define KQ_ROUND_TRIP_CLIENT services::testing::ServiceClientUnderTest
#define AppSyncRoundTrip AppSyncRoundTripThroughServiceClient
#include "../../graphql/integration/appsync_round_trip_test.cpp"
