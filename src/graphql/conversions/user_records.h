#pragma once
// The shared records made from the back end's user, product, phone-number and call
// summary records.

#include "entities/contact.h"
#include "entities/historical_summary.h"
#include "entities/product.h"
#include "graphql/schema_types.h"

namespace conversions {

// The back end writes allowance values as text; one that is not a whole number is
// left absent, and absent list entries are left out.
entities::Product productFromGraphql(const graphql::Product& product);

// One of the user's own numbers, for the caller-id selector.
entities::PhoneNumber phoneNumberFromGraphql(const graphql::PhoneNumber& number);

// An earlier call's summary as the historical-summary panel lists it: states as the
// enumeration's names, the creation time as ISO-8601 text or absent, no paragraphs.
entities::HistoricalSummary summaryFromGraphql(const graphql::CallSummary& summary);

// A transcript paragraph whose sentences keep only their text.
entities::TranscribedParagraph paragraphFromGraphql(const graphql::TranscribedParagraph& paragraph);

}  // namespace conversions
