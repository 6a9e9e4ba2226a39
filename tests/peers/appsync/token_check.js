'use strict';
// Checks an access token against an OpenID provider's published keys: signature,
// issuer and expiry, with Node's own crypto. The keys are read from the provider's
// discovery document once, and again for a key id not seen before.
const crypto = require('crypto');
const http = require('http');
const https = require('https');

function getJson(url) {
  return new Promise((resolve, reject) => {
    (url.startsWith('https:') ? https : http).get(url, (res) => {
      let body = '';
      res.on('data', (c) => { body += c; });
      res.on('end', () => {
        try { resolve(JSON.parse(body)); } catch (e) { reject(e); }
      });
    }).on('error', reject);
  });
}

const b64 = (s) => Buffer.from(s, 'base64url');

class TokenCheck {
  constructor(issuer) {
    this.issuer = issuer.replace(/\/$/, '');
    this.keys = null;
  }

  async jwks(again) {
    if (!this.keys || again) {
      const discovery = await getJson(`${this.issuer}/.well-known/openid-configuration`);
      this.keys = (await getJson(discovery.jwks_uri)).keys || [];
    }
    return this.keys;
  }

  // Why the token is refused ("missing", "malformed", "forged", "expired", ...), or
  // null when it is good.
  async reason(token) {
    if (!token) return 'missing';
    const parts = String(token).split('.');
    if (parts.length !== 3) return 'malformed';
    let header;
    let claims;
    try {
      header = JSON.parse(b64(parts[0]));
      claims = JSON.parse(b64(parts[1]));
    } catch (e) {
      return 'malformed';
    }
    let jwk = (await this.jwks(false)).find((k) => k.kid === header.kid);
    if (!jwk) jwk = (await this.jwks(true)).find((k) => k.kid === header.kid);
    if (!jwk) return 'unknown key';
    const key = crypto.createPublicKey({ key: jwk, format: 'jwk' });
    const data = Buffer.from(`${parts[0]}.${parts[1]}`);
    const signature = b64(parts[2]);
    let good;
    switch (header.alg) {
      case 'RS256': good = crypto.verify('sha256', data, key, signature); break;
      case 'PS256':
        good = crypto.verify('sha256', data, { key, padding: crypto.constants.RSA_PKCS1_PSS_PADDING, saltLength: 32 }, signature);
        break;
      case 'ES256': good = crypto.verify('sha256', data, { key, dsaEncoding: 'ieee-p1363' }, signature); break;
      case 'EdDSA': good = crypto.verify(null, data, key, signature); break;
      default: return `algorithm ${header.alg}`;
    }
    if (!good) return 'forged';
    if (claims.iss !== this.issuer) return 'issuer';
    if (typeof claims.exp !== 'number' || claims.exp * 1000 <= Date.now()) return 'expired';
    return null;
  }
}

module.exports = { TokenCheck };
