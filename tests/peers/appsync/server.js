'use strict';
// The GraphQL test server: the AppSync simulator over our schema, on 127.0.0.1 only.
// Usage: node server.js <schema.graphql> [api key] [--seed=<file>] [--port=<n>]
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
// POST /publish {"field", "set"} pushes one event to the subscriptions of a
// Subscription field: its seed event with the keys of "set" replaced (the
// simulator delivers it to the subscriptions whose arguments match those keys).
// POST /received {"field"} answers with the arguments the field's resolver last
// got, as they arrived (null when it was not called).
// Mutations act on the seed: the seed's voicemails start unread and not deleted, and
// updateVoicemail sets "isRead" of the voicemail with the input's id, which later
// voicemails and getUnreadVoicemailCount queries show.
const http = require('http');
const net = require('net');
const path = require('path');
const { AmplifyAppSyncSimulator } = require('@aws-amplify/amplify-appsync-simulator');
const { buildSchema } = require('graphql');
const { assemble } = require('./schema.js');

// The simulator listens on every interface; tests must not.
const listen = http.Server.prototype.listen;
http.Server.prototype.listen = function (port, ...rest) {
  if (typeof port === 'number' && (rest.length === 0 || typeof rest[0] === 'function')) {
    return listen.call(this, port, '127.0.0.1', ...rest);
  }
  return listen.call(this, port, ...rest);
};

// Options beside the two positional arguments: --seed=<file> answers from that seed
// instead of seed.json; --port=<n> serves GraphQL there instead of on a free port. The
// API key may come from $KQ_APPSYNC_API_KEY instead, out of the process list.
const options = Object.fromEntries(process.argv.slice(2).filter((a) => a.startsWith('--'))
  .map((a) => { const [k, ...v] = a.slice(2).split('='); return [k, v.join('=')]; }));
const [schemaPath, keyArgument] = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const apiKey = keyArgument || process.env.KQ_APPSYNC_API_KEY || 'test-api-key';
const seed = require(options.seed ? path.resolve(options.seed) : path.join(__dirname, 'seed.json'));
const next = {};
const received = {};
for (const item of seed.query.voicemails.items || []) Object.assign(item, { isRead: false, isDeleted: false });

function unreadCount() {
  return (seed.query.voicemails.items || []).filter((v) => !v.isRead && !v.isDeleted).length;
}

// What a mutation changes in the seed before its answer is taken.
const effects = {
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

function answer(field, args) {
  received[field] = args;
  const planned = next[field] === undefined ? 'seed' : next[field];
  delete next[field];
  if (effects[field] && planned === 'seed') effects[field](args);
  const source = seed.query[field] !== undefined ? seed.query[field] : seed.mutation[field];
  const seeded = source === undefined ? null : JSON.parse(JSON.stringify(source));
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

async function main() {
  const sdl = assemble(schemaPath, { forSimulator: true });
  const built = buildSchema(assemble(schemaPath));
  const queryFields = Object.keys(built.getQueryType().getFields());
  const mutationFields = Object.keys(built.getMutationType().getFields());
  const request = `{"version": "2018-05-29", "operation": "Invoke",
    "payload": {"field": "$ctx.info.fieldName", "arguments": $util.toJson($ctx.arguments)}}`;
  const response = `#if($ctx.result.error)$util.error($ctx.result.error)#end
#if($ctx.result.partial)$util.appendError($ctx.result.partial)#end
$util.toJson($ctx.result.data)`;
  const simulator = new AmplifyAppSyncSimulator({ port: options.port ? Number(options.port) : await freePort() });
  simulator.init({
    schema: { content: sdl },
    appSync: {
      name: 'kestrelio-test',
      apiKey,
      defaultAuthenticationType: { authenticationType: 'API_KEY' },
      additionalAuthenticationProviders: [],
    },
    dataSources: [{ type: 'AWS_LAMBDA', name: 'seed', invoke: async (payload) => answer(payload.field, payload.arguments) }],
    resolvers: [
      ...queryFields.map((fieldName) => ({ typeName: 'Query', fieldName })),
      ...mutationFields.map((fieldName) => ({ typeName: 'Mutation', fieldName })),
    ].map((r) => ({
      kind: 'UNIT', ...r, dataSourceName: 'seed', requestMappingTemplate: request, responseMappingTemplate: response,
    })),
  });
  await simulator.start();
  const graphqlPort = Number(new URL(simulator.localhostUrl).port);

  const control = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      try {
        if (req.method !== 'POST') throw new Error('POST only');
        if (req.url === '/next') {
          const { field, answer: planned } = JSON.parse(body);
          if (!queryFields.includes(field) && !mutationFields.includes(field)) {
            throw new Error(`no Query or Mutation field ${field}`);
          }
          next[field] = planned;
        } else if (req.url === '/received') {
          const { field } = JSON.parse(body);
          const text = JSON.stringify(received[field] === undefined ? null : received[field]);
          res.writeHead(200, { 'content-type': 'application/json' }).end(text);
          return;
        } else if (req.url === '/publish') {
          const { field, set } = JSON.parse(body);
          if (seed.subscription[field] === undefined) throw new Error(`no Subscription field ${field}`);
          simulator.pubsub.publish(field, { ...seed.subscription[field], ...(set || {}) });
        } else {
          throw new Error('POST /next or /publish');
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
