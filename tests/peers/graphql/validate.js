'use strict';
// Validates operation documents against the client's schema with graphql-js.
// Usage: node validate.js <schema.graphql> <documents.json>
// documents.json: [{"name": ..., "document": ...}]. Prints, as JSON, one entry per
// document: {"name", "errors": [messages]} (empty when the document is valid).
const fs = require('fs');
const path = require('path');
const { buildSchema, parse, validate } = require('graphql');
const { assemble } = require(path.join(__dirname, '..', 'appsync', 'schema.js'));

const schema = buildSchema(assemble(process.argv[2]));
const docs = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const out = docs.map(({ name, document }) => {
  try {
    return { name, errors: validate(schema, parse(document)).map((e) => e.message) };
  } catch (e) {
    return { name, errors: [String(e.message || e)] };
  }
});
process.stdout.write(JSON.stringify(out));
