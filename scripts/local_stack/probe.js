'use strict';
// Readiness probes of the local stack, one per kind of service; exit code 0 when the
// service answers as it should, 1 otherwise (with one line on standard error).
//   node probe.js ng <port>                  rtpengine answers "ping" with "pong"
//   node probe.js http <url>                 a GET answers 200
//   node probe.js graphql <url>              the query { user { id } }, sent without an
//                                            access token, is refused as "UNAUTHORIZED" by
//                                            the resolver (API key from $KQ_GRAPHQL_API_KEY):
//                                            schema loaded, resolvers and token check running
//   node probe.js stun <port>                a STUN Binding request is answered with a
//                                            Binding success response (RFC 5389)
const crypto = require('crypto');
const dgram = require('dgram');
const http = require('http');
const https = require('https');
const fs = require('fs');

const [kind, target] = process.argv.slice(2);
const fail = (why) => {
  process.stderr.write(`${why}\n`);
  process.exit(1);
};
setTimeout(() => fail(`${kind} ${target}: no answer`), 3000).unref();

function request(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    // https against the CA named by $KQ_PROBE_CA (the stack's own).
    const secure = url.startsWith('https:');
    const options = { method, headers };
    if (secure && process.env.KQ_PROBE_CA) options.ca = fs.readFileSync(process.env.KQ_PROBE_CA);
    const req = (secure ? https : http).request(url, options, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { data += c; });
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

async function main() {
  if (kind === 'ng') {
    const socket = dgram.createSocket('udp4');
    const cookie = `probe${process.pid}`;
    socket.on('message', (m) => {
      const text = m.toString();
      if (text.startsWith(`${cookie} `) && text.includes('4:pong')) process.exit(0);
    });
    socket.send(`${cookie} d7:command4:pinge`, Number(target), '127.0.0.1');
    return;
  }
  if (kind === 'stun') {
    // Type Binding request, no attributes, the magic cookie, a transaction id; the
    // success response (0x0101) carries the same id.
    const socket = dgram.createSocket('udp4');
    const id = crypto.randomBytes(12);
    socket.on('message', (m) => {
      if (m.length >= 20 && m.readUInt16BE(0) === 0x0101 && m.subarray(8, 20).equals(id)) process.exit(0);
    });
    socket.send(Buffer.concat([Buffer.from([0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42]), id]), Number(target),
      '127.0.0.1');
    return;
  }
  if (kind === 'http') {
    const r = await request(target);
    if (r.status !== 200) fail(`${target}: status ${r.status}`);
    process.exit(0);
  }
  if (kind === 'graphql') {
    const r = await request(target, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-api-key': process.env.KQ_GRAPHQL_API_KEY || '' },
      body: JSON.stringify({ query: '{ user { id } }' }),
    });
    let refused = false;
    try {
      refused = JSON.parse(r.body).errors.some((e) => String(e.message).includes('UNAUTHORIZED'));
    } catch (e) { /* reported below */ }
    if (r.status !== 200 || !refused) fail(`${target}: status ${r.status}, ${r.body.slice(0, 200)}`);
    process.exit(0);
  }
  fail(`unknown probe ${kind}`);
}

main().catch((e) => fail(`${kind} ${target}: ${e.message}`));
