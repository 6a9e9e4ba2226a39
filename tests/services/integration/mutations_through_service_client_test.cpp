// The GraphQL mutations' round trip against the GraphQL test server through the
// program's own client.

#include "service_client_under_test.h"

#define KQ_ROUND_TRIP_CLIENT services::testing::ServiceClientUnderTest
#define AppSyncMutations AppSyncMutationsThroughServiceClient
#include "../../graphql/integration/appsync_mutation_round_trip_test.cpp"
