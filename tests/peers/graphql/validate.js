'use strict';
// Validates operation documents against the client's schema with graphql-js.
// Usage: node validate.js <schema.graphql> <documents.json>
// documents.json: [{"name": ..., "document": ..., "variables": optional}]. Prints,
// as JSON, one entry per document: {"name", "errors": [messages]} (empty when the
// document is valid and the variables, when given, fit its variable types).
const fs = require('fs');
const path = require('path');
const { buildSchema, parse, validate } = require('graphql');
const { getVariableValues } = require('graphql/execution/values');
const { assemble } = require(path.join(__dirname, '..', 'appsync', 'schema.js'));

const schema = buildSchema(assemble(process.argv[2]));
const docs = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const out = docs.map(({ name, document, variables }) => {
  try {
    const parsed = parse(document);
    const errors = validate(schema, parsed).map((e) => e.message);
    if (variables !== undefined && errors.length === 0) {
      const op = parsed.definitions.find((d) => d.kind === 'OperationDefinition');
      const coerced = getVariableValues(schema, op.variableDefinitions || [], variables);
      for (const e of coerced.errors || []) errors.push(e.message);
    }
    return { name, errors };
  } catch (e) {
    return { name, errors: [String(e.message || e)] };
  }
});
process.stdout.write(JSON.stringify(out));
