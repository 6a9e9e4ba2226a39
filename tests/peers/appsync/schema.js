'use strict';
// Assembles the test servers' schema from the client's annotated SDL
// (src/graphql/schema/schema.graphql): an input type without fields gets a
// placeholder field, since GraphQL requires at least one; for the AppSync
// simulator the AWS scalar declarations are left out, as it declares them itself.
const fs = require('fs');

const AWS_SCALARS = ['AWSDateTime', 'AWSDate', 'AWSTime', 'AWSJSON', 'AWSEmail', 'AWSURL', 'AWSPhone',
                     'AWSTimestamp', 'AWSIPAddress'];

function assemble(sdlPath, { forSimulator = false } = {}) {
  let sdl = fs.readFileSync(sdlPath, 'utf8');
  sdl = sdl.replace(/input\s+(\w+)([^{]*)\{\s*\}/g, 'input $1$2{\n  _placeholder: Boolean\n}');
  if (forSimulator) {
    for (const s of AWS_SCALARS) sdl = sdl.replace(new RegExp(`^scalar ${s}\\s*$`, 'm'), '');
  }
  return sdl;
}

module.exports = { assemble };
