#pragma once
// Rows of the field lists (declared_fields.h) that the stored phone numbers share: the
// colleague's numbers, the user's own numbers list and the numbers of the user all
// hold the back end's PhoneNumber. Each stored class keeps its own order around these
// rows, so a file written before reads back the same; a row added here is added to
// every class that lists it.

// A number and its routing, from its number to its ownership (the colleague's numbers
// and the user's own numbers list).
#define KQ_PHONE_NUMBER_ROUTING_FIELDS(F) \
  F(TEXT_P, number)                       \
  F(TEXT_P, routingType)                  \
  F(TIME_P, createdAt)                    \
  F(BOOL_OR_TRUE_P, active)               \
  F(OPT_TEXT, name)                       \
  F(OPT_TEXT, routingData)                \
  F(OPT_TEXT, routingLocationName)        \
  F(OPT_TIME, updatedAt)                  \
  F(OPT_TEXT, ownershipType)

// What the back end says of the line after its ownership (the colleague's numbers and
// the user's).
#define KQ_PHONE_NUMBER_LINE_FIELDS(F) \
  F(OPT_TEXT, carrier)                 \
  F(OPT_BOOL, isSms)                   \
  F(OPT_TEXT, status)                  \
  F(OPT_TEXT, accountName)             \
  F(OPT_TEXT, city)                    \
  F(OPT_TEXT, state)                   \
  F(OPT_TEXT, country)
