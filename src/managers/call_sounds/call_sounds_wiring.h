#pragma once
// Connects the call sounds to what the session keeps: the ringback cadence
// follows the locale of the user stored in the user database.

#include <QString>
#include <optional>

namespace managers {

// The locale setting of the stored user; none without a user or a locale.
std::optional<QString> storedUserLocale();

// Makes the process-wide sound-effect manager read the stored user's locale.
void installCallSoundsLocale();

}  // namespace managers
