// Speaks as the browser extension: connects to the client's local socket with the
// given Origin, sends each message given on the command line (JSON) in order, and
// prints every frame it receives as one line on stdout. Prints "open" once
// connected, "rejected <status>" when the upgrade is refused, and exits after
// `--wait` milliseconds of quiet.
//
//   node extension.js --url ws://127.0.0.1:8002/ --origin chrome-extension://id [--wait 1500] '{"data":…}' …
'use strict';
const WebSocket = require('ws');

const args = process.argv.slice(2);
let url = 'ws://127.0.0.1:8002/';
let origin;
let wait = 1500;
const messages = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--url') url = args[++i];
  else if (args[i] === '--origin') origin = args[++i];
  else if (args[i] === '--wait') wait = Number(args[++i]);
  else messages.push(args[i]);
}

const ws = new WebSocket(url, origin ? { origin } : {});
let timer;
const quiet = () => {
  clearTimeout(timer);
  timer = setTimeout(() => ws.close(), wait);
};
ws.on('open', () => {
  console.log('open');
  for (const m of messages) ws.send(m);
  quiet();
});
ws.on('message', (data, isBinary) => {
  console.log(isBinary ? 'binary' : data.toString());
  quiet();
});
ws.on('unexpected-response', (req, res) => {
  console.log('rejected ' + res.statusCode);
  process.exit(0);
});
ws.on('error', (e) => {
  console.log('error ' + e.message);
  process.exit(0);
});
ws.on('close', () => process.exit(0));
