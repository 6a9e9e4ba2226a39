'use strict';
// Times graphql-js's parse and print of documents, for comparison with ours.
// Usage: node parse_print_timing.js <documents.json> <iterations>
// documents.json: {"name": "document text", ...}. Prints {"name": microseconds per
// parse-and-print, ...} after a warm-up of the same number of iterations.
const fs = require('fs');
const { parse, print } = require('graphql');

const docs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const n = Number(process.argv[3] || 2000);
const out = {};
for (const [name, text] of Object.entries(docs)) {
  for (let i = 0; i < n; ++i) print(parse(text));
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; ++i) print(parse(text));
  out[name] = Number(process.hrtime.bigint() - start) / 1000 / n;
}
process.stdout.write(JSON.stringify(out));
