#pragma once

#include "entities/note.h"
#include "graphql/schema_types.h"

namespace conversions {

// The back end's note as the call-details screen keeps it; an absent interaction type
// gives the empty text.
entities::Note noteFromGraphql(const graphql::Note& note);

}  // namespace conversions
