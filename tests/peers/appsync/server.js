'use strict';
// The GraphQL test server: the AppSync simulator over our schema, on 127.0.0.1 only.
// Usage: node server.js <schema.graphql> [api key] [--issuer=<url>] [--seed=<file>] [--port=<n>]
// With --issuer every resolver, and every subscription as it starts, checks
// "x-access-token" against that OpenID provider's keys and answers "UNAUTHORIZED"
// for a missing, expired or forged token. --seed=<file> answers from that seed
// instead of seed.json. --port fixes the GraphQL port (a restart of the server
// comes back where its clients were). The API key may come from $KQ_APPSYNC_API_KEY
// instead, out of the process list.
// Prints one line "graphql <port> control <port>" once both listen, then serves
// until it is stopped (SIGTERM). Every Query and Mutation field is answered by one
// JavaScript data source over seed.json; the control endpoint (POST /next on the
// control port, body {"field", "answer"}) sets a field's next answer:
//   "seed"      the seed answer (the default)
//   "null"      null
//   "error"     a GraphQL error, no data for the field
//   "partial"   the seed answer and a GraphQL error beside it
//   "oversize"  the seed answer with every list five times as long
//   {"value": X}  X itself
//   {"error": T}  a GraphQL error with the message T, no data for the field
// POST /publish {"field", "set"} pushes one event to the subscriptions of a
// Subscription field: its seed event with the keys of "set" replaced (the
// simulator delivers it to the subscriptions whose arguments match those keys).
// POST /next {"field", "answers": [...]} queues several answers of that kind, one per
// request in turn (then the seed again).
// POST /received {"field"} answers with the arguments the field's resolver last
// got, as they arrived (null when it was not called); with --issuer a
// subscription's too, as it starts. POST /calls {"field"} answers with the
// arguments of every call so far, in order.
// {"$byPrefix": "<argument>", "values": {prefix: answer}} answers by the longest prefix of
// that argument's text ("*" otherwise), and a seed answer {"$error": T} is a GraphQL error.
// --fixtures=<file> replaces the seed's answers of the file's "query" and "mutation" fields.
// A seed answer may depend on who asks: {"$by": "<argument>", "values": {key: answer}}
// answers by that argument of the request (the first element of a list argument; a
// dotted name reads into an input, "filter.search"), {"$by": "claim:<name>", ...} by
// that claim of the request's "x-access-token"; "$absent" answers a missing, null or
// empty argument, "*" any other key (and a missing one without "$absent"), null when
// there is none.
// --campaigns adds the campaigns of campaigns.js: their pages, calls and contacts are
// answered from that store, and start and stop change it. A seed with a "campaignStore"
// is answered from that store instead.
// {"delay": ms} as a planned answer holds the seed answer back that long (for tests of
// overlapping requests); {"delay": ms, "then": X} holds answer X.
// Mutations act on the seed: the seed's voicemails start unread and not deleted, and
// updateVoicemail sets "isRead" of the voicemail with the input's id, which later
// voicemails and getUnreadVoicemailCount queries show; updateUserCallActivity writes
// the forwarding rules and the click-to-call device into the user's settings.
// Locations: the emergency locations, address suggestions and places are answered from
// locations.js (the seed's "locationStore", else its test store); creating, updating and
// deleting a location and choosing one (updateUserAdditionalSettings) change them.
// Contacts: with a contact store (the seed's "contactStore", or one set by POST /contacts
// {"contacts", "entities", "users"}), the contact queries and writes are computed by it
// (contacts.js: filters, search, paging, duplicates, validation, rights from the token's
// claims) instead of answered from the seed, and every write shows in later reads. A
// queued answer still comes first.
// Teammates: with a teammate store (the seed's "teammateStore", one set by POST /teammates
// {"users", "teams", "presence"} or {"generate": n}), usersList, teams and
// userPresenceStatus are computed by teammates.js (search, teams, roles, offset, limit)
// instead of answered from the seed. A queued answer still comes first.
// Voicemail drops: with --voicemail-drops (or a seed's "voicemailDropStore") the drop
// queries and mutations, teams and team are answered from voicemail_drops.js, whose
// store the mutations change (a repeated name is refused with "FileName already exists").
// SMS: the SMS fields are computed by sms.js over the seed's "smsStore" (or its default
// of 250 threads); sent messages, read marks and deletions show in later reads.
const http = require('http');
const net = require('net');
const path = require('path');
const { AmplifyAppSyncSimulator } = require('@aws-amplify/amplify-appsync-simulator');
const { buildSchema } = require('graphql');
const { assemble } = require('./schema.js');
const { ContactStore } = require('./contacts.js');
const { SmsStore } = require('./sms.js');
const locations = require('./locations.js');
const teammates = require('./teammates.js');

// The simulator listens on every interface; tests must not. It also insists on a port
// of its own choosing, free when it looked: with a whole test run starting servers and
// clients beside it, another process can take that port before the simulator listens,
// and the simulator then dies of it. So the port it names (`placeholder`) is only a
// name: its server listens on a port the system gives, read back from `simulatorServer`.
const listen = http.Server.prototype.listen;
let placeholder = null;
let simulatorServer = null;
http.Server.prototype.listen = function (port, ...rest) {
  if (typeof port === 'number' && (rest.length === 0 || typeof rest[0] === 'function')) {
    if (port === placeholder) {
      simulatorServer = this;
      return listen.call(this, 0, '127.0.0.1', ...rest);
    }
    return listen.call(this, port, '127.0.0.1', ...rest);
  }
  return listen.call(this, port, ...rest);
};

const args = process.argv.slice(2);
const option = (name) => (args.find((a) => a.startsWith(`--${name}=`)) || '').slice(name.length + 3) || null;
const flag = (name) => args.includes(`--${name}`);
const [schemaPath, apiKeyArg] = args.filter((a) => !a.startsWith('--'));
const apiKey = apiKeyArg || process.env.KQ_APPSYNC_API_KEY || 'test-api-key';
const tokens = option('issuer') ? new (require('./token_check.js').TokenCheck)(option('issuer')) : null;
const seed = require(option('seed') ? path.resolve(option('seed')) : path.join(__dirname, 'seed.json'));
// --fixtures=<file>: a JSON file whose "query" and "mutation" answers replace the seed's.
if (option('fixtures')) {
  const fixtures = require(path.resolve(option('fixtures')));
  for (const root of ['query', 'mutation']) Object.assign(seed[root], fixtures[root] || {});
}
// The seed's own campaign store ("campaignStore": campaigns, calls by campaign id,
// agentUserIds, refusedId), else with --campaigns the fixed one of campaigns.js.
const campaignStore = seed.campaignStore || (args.includes('--campaigns') ? require('./campaigns.js').makeStore() : null);
const campaignViews = campaignStore ? require('./campaigns.js').views(campaignStore) : {};
const next = {};
const received = {};
const calls = {};
let contactStore = seed.contactStore ? new ContactStore(seed.contactStore) : null;
const smsStore = new SmsStore(seed.smsStore || null);
let teammateStore = seed.teammateStore ? new teammates.TeammateStore(seed.teammateStore) : null;
for (const item of seed.query.voicemails.items || []) Object.assign(item, { isRead: false, isDeleted: false });

function unreadCount() {
  return (seed.query.voicemails.items || []).filter((v) => !v.isRead && !v.isDeleted).length;
}

// What a mutation changes in the seed before its answer is taken.
const effects = {
  // The call settings land in the signed-in user's settings, which the next user query
  // shows and the mutation's answer carries.
  updateUserCallActivity({ input }, headers) {
    const user = signedInUser(headers);
    if (!user || !input) return;
    const settings = Object.assign({}, user.userSettings);
    for (const key of ['alwaysForward', 'ifBusyForward']) {
      if (input[key]) settings[key] = Object.assign({ type: null, teamId: null, teammateId: null }, input[key]);
    }
    if (input.c2cOutboundCallDevice) settings.c2cOutboundCallDevice = input.c2cOutboundCallDevice;
    for (const key of ['callSummary', 'aiAutoCallSummary', 'aiSyncSummaryToCRM']) {
      if (input[key]) settings[key] = Object.assign({}, input[key]);
    }
    user.userSettings = settings;
    seed.mutation.updateUserCallActivity = { success: true, value: JSON.parse(JSON.stringify(user)) };
  },
  updateVoicemail({ input }) {
    for (const item of seed.query.voicemails.items || []) {
      if (item.id === input.id) item.isRead = input.isRead;
    }
    seed.query.getUnreadVoicemailCount.count = unreadCount();
    seed.query.voicemails.unread = unreadCount();
  },
};
seed.query.getUnreadVoicemailCount.count = unreadCount();
seed.query.voicemails.unread = unreadCount();
// Pushes an event to the subscriptions of a field (set once the simulator runs).
let publishEvent = null;
// A seed with "deskPhoneCalls" makes the desk phone dial as a back end would: a created
// desk-phone call is pushed on deskphoneCallCreated in progress, and after the seed's
// "endAfterMs" (20 s when not given) once more as completed.
if (seed.deskPhoneCalls) {
  let made = 0;
  effects.createDeskPhoneCall = ({ input }, headers) => {
    const user = signedInUser(headers);
    const id = `desk-call-${++made}`;
    seed.mutation.createDeskPhoneCall = Object.assign({}, seed.mutation.createDeskPhoneCall, { id, callId: id });
    const now = new Date().toISOString();
    const event = {
      id, callId: id, status: 'IN_PROGRESS', userId: user ? user.id : claimOf(headers, 'userId'),
      customerId: claimOf(headers, 'customerId'), duration: 0, direction: 'OUTBOUND',
      callerPhoneNumber: (input && input.fromNumber) || '', calleePhoneNumber: (input && input.toNumber) || '',
      contactId: (input && input.contactId) || null, contactName: (input && input.contactName) || null,
      localCallerIdNumber: (input && input.fromNumber) || '',
      localCallerIdName: user ? `${user.firstName} ${user.lastName}` : '',
      remoteCallerIdNumber: (input && input.toNumber) || '', remoteCallerIdName: (input && input.contactName) || '',
      deviceType: 'DESKPHONE', createdAt: now, answeredAt: now,
    };
    if (user) event.user = Object.assign({}, seed.subscription.deskphoneCallCreated.user, {
      id: user.id, firstName: user.firstName, lastName: user.lastName, extension: user.extension, role: user.role,
    });
    const push = (set) => publishEvent && publishEvent('deskphoneCallCreated', Object.assign({}, event, set));
    setTimeout(() => push({}), 300);
    setTimeout(() => push({ status: 'COMPLETED', duration: 20 }), seed.deskPhoneCalls.endAfterMs || 20000);
  };
}
// The emergency locations and the address search (locations.js).
locations.install(seed, effects, seed.locationStore || locations.testStore(), signedInUser);
// The CRM options land in the signed-in user's settings too, before the answer is taken.
const chooseLocation = effects.updateUserAdditionalSettings;
effects.updateUserAdditionalSettings = (args, headers) => {
  const user = signedInUser(headers);
  const input = args && args.input;
  if (user && input) {
    const settings = Object.assign({}, user.userSettings);
    for (const key of ['crmOpenDeeplinkWhenCallingInSoftphone', 'crmNotesAndCategoriesInSoftphone']) {
      if (typeof input[key] === 'boolean') settings[key] = input[key];
    }
    const location = input.crmLocationForNotesInSoftphone;
    if (location) settings.crmLocationForNotesInSoftphone = typeof location === 'object' ? location.value : location;
    user.userSettings = settings;
  }
  chooseLocation(args, headers);
};
// Greetings: with --voicemail-greetings (or a seed's "greetingStore") the greeting's sound
// files, speech and voicemail entry are answered from voicemail_greetings.js.
if (seed.greetingStore || args.includes('--voicemail-greetings')) {
  const greetings = require('./voicemail_greetings.js');
  greetings.install(seed, effects, seed.greetingStore || greetings.testStore(), signedInUser);
}
if (seed.voicemailDropStore || args.includes('--voicemail-drops')) {
  const drops = require('./voicemail_drops.js');
  drops.install(seed, effects, seed.voicemailDropStore || drops.testStore(), signedInUser);
}
// Monitor, whisper and barge legs rung through Kamailio (mwb_legs.js): with --mwb-leg-to.
if (option('mwb-leg-to')) {
  require('./mwb_legs.js').install({
    options: { to: option('mwb-leg-to'), user: option('mwb-leg-user'), logDir: option('mwb-leg-log-dir'),
      tone: option('mwb-leg-tone'), sipp: option('mwb-leg-sipp'), dies: flag('mwb-leg-dies') },
    effects, views: campaignViews, seed, publish: () => publishEvent, claimOf,
    answerOf: (field, a, headers) => (seed.mutation[field] === undefined ? null : pickOne(seed.mutation[field], a, headers)),
  });
}

// The signed-in user's record in the seed (with one user per account: the caller's own).
function signedInUser(headers) {
  let user = seed.query.user;
  if (user && typeof user.$by === 'string') {
    user = user.$by.startsWith('claim:') ? user.values[claimOf(headers, user.$by.slice(6))] : undefined;
  }
  return user && typeof user === 'object' ? user : null;
}

function grow(value) {
  if (Array.isArray(value)) {
    const items = value.map(grow);
    return [].concat(items, items, items, items, items);
  }
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = grow(v);
    return out;
  }
  return value;
}

function claimOf(headers, name) {
  const token = (headers || {})['x-access-token'] || '';
  try {
    return JSON.parse(Buffer.from(token.split('.')[1] || '', 'base64url').toString('utf8'))[name];
  } catch (e) {
    return undefined;
  }
}

function argumentAt(args, dotted) {
  return dotted.split('.').reduce((at, name) => (at && typeof at === 'object' ? at[name] : undefined), args || {});
}

// A seed answer {"$sequence": [a, b, ...]} answers a, then b, ... one per request, and
// the last one from then on (a summary still being prepared, then ready).
function pick(value, args, headers) {
  const chosen = pickOne(value, args, headers);
  if (!chosen || typeof chosen !== 'object' || !Array.isArray(chosen.$sequence) || chosen.$sequence.length === 0) return chosen;
  const at = chosen.$at || 0;
  chosen.$at = Math.min(at + 1, chosen.$sequence.length - 1);
  return chosen.$sequence[at];
}

function pickOne(value, args, headers) {
  if (value && typeof value === 'object' && typeof value.$byPrefix === 'string') {
    // The longest key that starts the argument's text, else "*".
    const text = String(argumentAt(args, value.$byPrefix) ?? '');
    const keys = Object.keys(value.values).filter((k) => k !== '*' && text.startsWith(k));
    keys.sort((a, b) => b.length - a.length);
    if (keys.length > 0) return value.values[keys[0]];
    return Object.hasOwn(value.values, '*') ? value.values['*'] : null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value) || typeof value.$by !== 'string') return value;
  let key;
  if (value.$by.startsWith('claim:')) {
    key = claimOf(headers, value.$by.slice(6));
  } else {
    // A dotted name reads into an input argument ("filter.search").
    key = value.$by.split('.').reduce((at, name) => (at && typeof at === 'object' ? at[name] : undefined), args || {});
    if (Array.isArray(key)) key = key[0];
  }
  if (key === undefined || key === null || key === '') {
    if (Object.hasOwn(value.values, '$absent')) return value.values.$absent;
  } else if (Object.hasOwn(value.values, String(key))) {
    return value.values[String(key)];
  }
  return Object.hasOwn(value.values, '*') ? value.values['*'] : null;
}

function answer(field, args, headers) {
  received[field] = args;
  (calls[field] = calls[field] || []).push(args);
  const queue = next[field] || [];
  const planned = queue.length === 0 ? 'seed' : queue.shift();
  if (queue.length === 0) delete next[field];
  if (planned && typeof planned === 'object' && planned.delay !== undefined) {
    const later = planned.then === undefined ? 'seed' : planned.then;
    return new Promise((resolve) => setTimeout(() => resolve(plannedAnswer(field, args, headers, later)), planned.delay));
  }
  return plannedAnswer(field, args, headers, planned);
}

function plannedAnswer(field, args, headers, planned) {
  if (campaignViews[field] && planned === 'seed') return campaignViews[field](args, headers);
  if (effects[field] && planned === 'seed') effects[field](args, headers);
  if (planned === 'seed' && smsStore.handles(field, args)) {
    return { data: smsStore.answer(field, args, claimOf(headers, 'userId') || null) };
  }
  if (planned === 'seed' && contactStore && contactStore.handles(field)) return contactStore.answer(field, args, headers);
  if (planned === 'seed' && teammateStore && teammateStore.handles(field)) return teammateStore.answer(field, args);
  const source = seed.query[field] !== undefined ? seed.query[field] : seed.mutation[field];
  const seeded = source === undefined ? null : JSON.parse(JSON.stringify(pick(source, args, headers)));
  if (planned && typeof planned === 'object' && planned.error !== undefined) return { error: planned.error };
  // A seed answer {"$error": T} is a GraphQL error with the message T.
  if (planned === 'seed' && seeded && typeof seeded === 'object' && seeded.$error !== undefined) return { error: seeded.$error };
  if (planned && typeof planned === 'object') return { data: planned.value };
  switch (planned) {
    case 'null': return { data: null };
    case 'error': return { error: `${field} failed on purpose` };
    case 'partial': return { data: seeded, partial: `${field} partly failed on purpose` };
    case 'oversize': return { data: grow(seeded) };
    default: return { data: seeded };
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The simulator and the port it listens on. A port given with --port is taken as it is
// (a restarted server keeps its address); otherwise the simulator names a placeholder,
// which it probes once before listening: taken meanwhile, the probe fails and another
// placeholder is tried.
async function startSimulator(config) {
  const fixed = Number(option('port'));
  for (let attempt = 1; ; ++attempt) {
    placeholder = fixed ? null : await freePort();
    const simulator = new AmplifyAppSyncSimulator({ port: fixed || placeholder });
    simulator.init(config);
    try {
      await simulator.start();
      return { simulator, port: fixed || simulatorServer.address().port };
    } catch (e) {
      if (fixed || attempt === 10) throw e;
      process.stderr.write(`appsync test server: ${e.message}; trying again\n`);
    }
  }
}

async function main() {
  const sdl = assemble(schemaPath, { forSimulator: true });
  const built = buildSchema(assemble(schemaPath));
  const queryFields = Object.keys(built.getQueryType().getFields());
  const mutationFields = Object.keys(built.getMutationType().getFields());
  const request = `{"version": "2018-05-29", "operation": "Invoke",
    "payload": {"field": "$ctx.info.fieldName", "arguments": $util.toJson($ctx.arguments),
                "headers": $util.toJson($ctx.request.headers)}}`;
  const subscriptionFields = tokens ? Object.keys(built.getSubscriptionType().getFields()) : [];
  const response = `#if($ctx.result.error)$util.error($ctx.result.error)#end
#if($ctx.result.partial)$util.appendError($ctx.result.partial)#end
$util.toJson($ctx.result.data)`;
  const config = {
    schema: { content: sdl },
    appSync: {
      name: 'kestrelio-test',
      apiKey,
      defaultAuthenticationType: { authenticationType: 'API_KEY' },
      additionalAuthenticationProviders: [],
    },
    dataSources: [{ type: 'AWS_LAMBDA', name: 'seed', invoke: async (payload) => {
      // A subscription's resolver runs as it starts; its events pass unresolved.
      const subscription = subscriptionFields.includes(payload.field);
      if (subscription) received[payload.field] = payload.arguments;
      if (tokens && await tokens.reason((payload.headers || {})['x-access-token'])) return { error: 'UNAUTHORIZED' };
      if (subscription) return { data: null };
      return answer(payload.field, payload.arguments, payload.headers);
    } }],
    resolvers: [
      ...queryFields.map((fieldName) => ({ typeName: 'Query', fieldName })),
      ...mutationFields.map((fieldName) => ({ typeName: 'Mutation', fieldName })),
      ...subscriptionFields.map((fieldName) => ({ typeName: 'Subscription', fieldName })),
    ].map((r) => ({
      kind: 'UNIT', ...r, dataSourceName: 'seed', requestMappingTemplate: request, responseMappingTemplate: response,
    })),
  };
  const { simulator, port: graphqlPort } = await startSimulator(config);
  publishEvent = (field, set) => simulator.pubsub.publish(field, { ...seed.subscription[field], ...(set || {}) });

  const control = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      try {
        if (req.method !== 'POST') throw new Error('POST only');
        if (req.url === '/next') {
          const { field, answer: planned, answers } = JSON.parse(body);
          if (!queryFields.includes(field) && !mutationFields.includes(field)) {
            throw new Error(`no Query or Mutation field ${field}`);
          }
          next[field] = answers !== undefined ? [...answers] : [planned];
        } else if (req.url === '/received') {
          const { field } = JSON.parse(body);
          const text = JSON.stringify(received[field] === undefined ? null : received[field]);
          res.writeHead(200, { 'content-type': 'application/json' }).end(text);
          return;
        } else if (req.url === '/calls') {
          const { field } = JSON.parse(body);
          res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(calls[field] || []));
          return;
        } else if (req.url === '/contacts') {
          contactStore = new ContactStore(JSON.parse(body));
        } else if (req.url === '/teammates') {
          const store = JSON.parse(body);
          teammateStore = new teammates.TeammateStore(store.generate ? teammates.makeStore(store.generate) : store);
        } else if (req.url === '/publish') {
          const { field, set } = JSON.parse(body);
          if (seed.subscription[field] === undefined) throw new Error(`no Subscription field ${field}`);
          simulator.pubsub.publish(field, { ...seed.subscription[field], ...(set || {}) });
        } else {
          throw new Error('POST /next, /contacts, /teammates or /publish');
        }
        res.writeHead(204).end();
      } catch (e) {
        res.writeHead(400, { 'content-type': 'text/plain' }).end(String(e.message));
      }
    });
  });
  await new Promise((resolve) => control.listen(0, '127.0.0.1', resolve));
  process.stdout.write(`graphql ${graphqlPort} control ${control.address().port}\n`);

  const stop = async () => {
    control.close();
    await simulator.stop();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((e) => {
  process.stderr.write(`appsync test server: ${e.stack || e}\n`);
  process.exit(1);
});
