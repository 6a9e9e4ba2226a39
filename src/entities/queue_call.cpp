/*
 * Hashes a queue call over the same props() tuple that equality compares.
 */
#include "entities/queue_call.h"

#include "entities/value_hash.h"

namespace entities {

std::size_t QueueCall::hash() const { return hashing::tupleHash(props()); }

}  // namespace entities
