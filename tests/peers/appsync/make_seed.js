'use strict';
// Writes seed.json: for every root field of Query ("query"), of Mutation ("mutation") and of Subscription
// ("subscription": the pushed event), an answer holding every field of its result type, filled by type (texts name their field, numbers are small,
// date-times carry a zone, enumerations take their first member, lists one item).
// Usage: node make_seed.js ../../../src/graphql/schema/schema.graphql > seed.json
const { buildSchema, getNamedType, isListType, isNonNullType, isEnumType, isObjectType, isScalarType } =
  require('graphql');
const { assemble } = require('./schema.js');

const schema = buildSchema(assemble(process.argv[2]));

function value(type, name, depth) {
  if (isNonNullType(type)) return value(type.ofType, name, depth);
  if (isListType(type)) return [value(type.ofType, name, depth)];
  if (isEnumType(type)) return type.getValues()[0].value;
  if (isScalarType(type)) {
    switch (type.name) {
      case 'Int': return 7;
      case 'Float': return 1.5;
      case 'Boolean': return true;
      case 'ID': return `${name}-1`;
      case 'AWSDateTime': return '2024-05-06T07:08:09.000Z';
      case 'AWSDate': return '2024-05-06';
      case 'AWSTime': return '07:08:09.000Z';
      default: return `${name} text`;
    }
  }
  if (isObjectType(type)) {
    const out = {};
    if (depth > 6) return out;
    for (const [fname, field] of Object.entries(type.getFields())) out[fname] = value(field.type, fname, depth + 1);
    return out;
  }
  return null;
}

const seed = { query: {}, mutation: {}, subscription: {} };
for (const [name, field] of Object.entries(schema.getQueryType().getFields())) {
  seed.query[name] = value(field.type, name, 0);
}
for (const [name, field] of Object.entries(schema.getMutationType().getFields())) {
  seed.mutation[name] = value(field.type, name, 0);
}
for (const [name, field] of Object.entries(schema.getSubscriptionType().getFields())) {
  seed.subscription[name] = value(field.type, name, 0);
}
process.stdout.write(JSON.stringify(seed, null, 1) + '\n');
