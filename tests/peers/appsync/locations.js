'use strict';
// Emergency locations and the address search of the test server: the seed's
// userLocations, searchSuggestions and place answers computed from a location store
// (the seed's "locationStore", else the one below), and the mutations that change it
// (createLocation, updateLocation, deleteLocation, and the user's chosen locationId
// through updateUserAdditionalSettings), so that later answers show every change.
//   store: { locations: [Location], suggestions: [{Text, PlaceId}], places: {PlaceId: PlaceResult}, accountId }
// A search answers the suggestions whose text holds every word of the query (case
// ignored), in store order; an unknown placeId answers the schema's sample place.

const address = (address1, address2, city, state, country, postalCode) => ({ address1, address2, city, state, country, postalCode });

function location(id, type, name, e911Number, addressData) {
  return { id, accountId: 'account-1', type, name, vendor: null, vendorsId: null, e911Number, addressData,
    isActive: true, isE911: true, ipGroupId: null };
}

// The store of the tests: two USER and one ACCOUNT location, one of the type the client
// does not know, five suggestions for "Main St" (with none, one, two and more commas),
// and places with and without an address number and with a blank in the postal code.
function testStore() {
  return {
    accountId: 'account-1',
    locations: [
      location('loc-home', 'USER', 'Home', '+14155550101', address('1 Market St', 'Apt 4', 'San Francisco', 'CA', 'US', '94105')),
      location('loc-office', 'ACCOUNT', 'Head office', '+14155550102', address('500 Howard St', null, 'San Francisco', 'CA', 'US', '94105')),
      location('loc-shared', 'ACCOUNT_AND_USER', 'Shared desk', null, address('9 Pine St', null, 'Seattle', 'WA', 'US', '98101')),
      location('loc-lab', 'USER', 'Lab', null, address('77 Mass Ave', '', 'Cambridge', 'MA', 'US', '02139')),
    ],
    suggestions: [
      { Text: '100 Main St, Springfield, IL 62701, United States', PlaceId: 'place-100-main' },
      { Text: 'Main St Station', PlaceId: 'place-station' },
      { Text: '200 Main St, Boston', PlaceId: 'place-200-main' },
      { Text: '300 Main St, Austin, TX', PlaceId: 'place-300-main' },
      { Text: '400 Main St, Seattle, WA 98101, King County, United States', PlaceId: 'place-400-main' },
    ],
    places: {
      'place-100-main': { Label: '100 Main St, Springfield, IL 62701, United States', SubRegion: 'Sangamon County', Region: 'Illinois',
        Country: 'USA', PostalCode: '62701', AddressNumber: '100', Municipality: 'Springfield', Street: 'Main St',
        Categories: ['AddressType'], SubMunicipality: null },
      'place-station': { Label: 'Main St Station', SubRegion: null, Region: 'Virginia', Country: 'USA', PostalCode: null,
        AddressNumber: null, Municipality: 'Richmond', Street: 'Main St', Categories: ['PointOfInterestType'], SubMunicipality: null },
      'place-200-main': { Label: '200 Main St, Boston', SubRegion: 'Suffolk County', Region: 'Massachusetts', Country: 'USA',
        PostalCode: '02108 1234', AddressNumber: '200', Municipality: 'Boston', Street: 'Main St', Categories: null,
        SubMunicipality: null },
      'place-300-main': { Label: '300 Main St, Austin, TX', Region: 'Texas', Country: 'USA', AddressNumber: '300', Street: 'Main St' },
    },
  };
}

// Installs the store's answers and effects into the server's seed and effects table.
function install(seed, effects, store, userOf) {
  const samplePlace = JSON.parse(JSON.stringify((seed.query.place || {}).Place || null));
  const summary = JSON.parse(JSON.stringify((seed.query.searchSuggestions || {}).Summary || null));
  let made = 0;
  seed.query.userLocations = store.locations;
  seed.query.searchSuggestions = { Summary: summary, Results: [] };
  seed.query.place = { Place: samplePlace };
  const byId = (id) => store.locations.findIndex((l) => l.id === id);
  const fields = (input, into) => {
    for (const key of ['address1', 'address2', 'city', 'state', 'country', 'postalCode']) {
      if (input[key] !== undefined) into.addressData[key] = input[key];
    }
    for (const key of ['name', 'e911Number']) if (input[key] !== undefined) into[key] = input[key];
    return into;
  };
  Object.assign(effects, {
    searchSuggestions({ text }) {
      const words = String(text || '').toLowerCase().split(/\s+/).filter(Boolean);
      const results = words.length === 0 ? [] : store.suggestions.filter((s) => words.every((w) => s.Text.toLowerCase().includes(w)));
      seed.query.searchSuggestions = { Summary: summary && { ...summary, Text: text }, Results: results };
    },
    place({ placeId }) {
      seed.query.place = { Place: Object.hasOwn(store.places, placeId) ? store.places[placeId] : samplePlace };
    },
    createLocation({ input }) {
      made += 1;
      const type = input.type && input.type.value ? input.type.value : input.type || 'USER';
      const created = fields(input, location(`loc-new-${made}`, type, '', null, address('', null, '', '', '', '')));
      created.accountId = store.accountId || created.accountId;
      store.locations.push(created);
      seed.mutation.createLocation = { success: true, errors: [], value: created };
    },
    updateLocation({ input }) {
      const i = byId(input.id);
      if (i >= 0) fields(input, store.locations[i]);
      seed.mutation.updateLocation = { success: i >= 0 };
    },
    deleteLocation({ id }) {
      const i = byId(id);
      if (i >= 0) store.locations.splice(i, 1);
      seed.mutation.deleteLocation = { success: i >= 0 };
    },
    updateUserAdditionalSettings({ input }, headers) {
      const user = userOf(headers);
      if (!user || !input) return;
      if (input.locationId !== undefined) user.locationId = input.locationId;
      seed.mutation.updateUserAdditionalSettings = { success: true, errors: [], value: JSON.parse(JSON.stringify(user)) };
    },
  });
}

module.exports = { install, testStore };
