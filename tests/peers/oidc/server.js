// The OpenID Connect provider of the sign-in tests: oidc-provider on 127.0.0.1 and a
// free port. Prints "issuer <url>" once it listens; one JSON line per token call on
// standard output ({"event":"token","grant":...,"status":...}) so tests can count them.
//
//   node server.js [--access-ttl=<seconds>] [--port=<n>] [--host-name=<name>] [--accounts=<file>]
//                  [--store=<file>]
//
// --host-name names the issuer (the listener stays on 127.0.0.1). --accounts=<file>
// replaces the test accounts with those of an owner-only JSON file
// {"accounts": {login: {"password": "scrypt:<salt hex>:<hash hex>", "userId", "customerId",
// "name", "email"}}, "jwks": {"keys": [...]}, "cookieKeys": [...]}: the provider then signs
// with those keys and shows its own sign-in form, which checks the password.
//
// A public native client "velmora-agent-app" with PKCE S256 and the loopback
// redirect http://127.0.0.1:4000/; refresh tokens rotate on every use; access tokens
// are JWTs carrying userId and customerId. Test accounts: agent1, agent2, agent3, admin1,
// nocrm1, nocustomer and nouser (any password).
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import Provider from 'oidc-provider';

const args = Object.fromEntries(process.argv.slice(2).map((a) => {
  const [k, v] = a.replace(/^--/, '').split('=');
  return [k, v ?? 'true'];
}));
const accessTtl = Number(args['access-ttl'] ?? 3600);
const port = Number(args.port ?? 0);

const accountsFile = args.accounts ? JSON.parse(fs.readFileSync(args.accounts, 'utf8')) : null;
const accounts = accountsFile ? accountsFile.accounts : {
  agent1: { userId: 'user-1', customerId: 'customer-1', name: 'Agent One', email: 'agent1@example.com' },
  agent2: { userId: 'user-2', customerId: 'customer-2', name: 'Agent Two', email: 'agent2@example.com' },
  // A second user of agent1's customer, and two accounts whose tokens lack a claim.
  agent3: { userId: 'user-3', customerId: 'customer-1', name: 'Agent Three', email: 'agent3@example.com' },
  // An administrator and a user without CRM access of agent1's customer (the GraphQL test
  // server's contact store gives user-admin and user-nocrm those rights).
  admin1: { userId: 'user-admin', customerId: 'customer-1', name: 'Admin One', email: 'admin1@example.com' },
  nocrm1: { userId: 'user-nocrm', customerId: 'customer-1', name: 'No Crm', email: 'nocrm1@example.com' },
  nocustomer: { userId: 'user-4', name: 'No Customer', email: 'nocustomer@example.com' },
  nouser: { customerId: 'customer-1', name: 'No User', email: 'nouser@example.com' },
};
const resource = 'urn:kestrelio:api';
const apiScopes = 'roles profile permissions read write';

// --store=<file>: the provider's grants, sessions and tokens kept in an owner-only JSON
// file, so that a client's refresh token still works after the provider restarts.
class FileAdapter {
  static load(file) {
    FileAdapter.file = file;
    try {
      FileAdapter.data = JSON.parse(fs.readFileSync(file, 'utf8'));
    } catch (e) {
      FileAdapter.data = {};
    }
    const now = Date.now();
    for (const [k, v] of Object.entries(FileAdapter.data)) if (v.expiresAt && v.expiresAt < now) delete FileAdapter.data[k];
  }

  static save() {
    const tmp = `${FileAdapter.file}.tmp`;
    fs.writeFileSync(tmp, JSON.stringify(FileAdapter.data), { mode: 0o600 });
    fs.renameSync(tmp, FileAdapter.file);
  }

  constructor(name) { this.name = name; }

  key(id) { return `${this.name}:${id}`; }

  entry(key) {
    const e = FileAdapter.data[key];
    if (!e) return undefined;
    if (e.expiresAt && e.expiresAt < Date.now()) {
      delete FileAdapter.data[key];
      return undefined;
    }
    return e.payload;
  }

  where(test) {
    const prefix = `${this.name}:`;
    for (const k of Object.keys(FileAdapter.data)) {
      if (!k.startsWith(prefix)) continue;
      const payload = this.entry(k);
      if (payload && test(payload)) return payload;
    }
    return undefined;
  }

  async upsert(id, payload, expiresIn) {
    FileAdapter.data[this.key(id)] = { payload, expiresAt: expiresIn ? Date.now() + expiresIn * 1000 : null };
    FileAdapter.save();
  }

  async find(id) { return this.entry(this.key(id)); }

  async findByUserCode(userCode) { return this.where((p) => p.userCode === userCode); }

  async findByUid(uid) { return this.where((p) => p.uid === uid); }

  async consume(id) {
    const payload = this.entry(this.key(id));
    if (payload) {
      payload.consumed = Math.floor(Date.now() / 1000);
      FileAdapter.save();
    }
  }

  async destroy(id) {
    delete FileAdapter.data[this.key(id)];
    FileAdapter.save();
  }

  async revokeByGrantId(grantId) {
    for (const [k, v] of Object.entries(FileAdapter.data)) if (v.payload && v.payload.grantId === grantId) delete FileAdapter.data[k];
    FileAdapter.save();
  }
}
if (args.store) FileAdapter.load(args.store);

const configuration = {
  clients: [{
    client_id: 'velmora-agent-app',
    application_type: 'native',
    token_endpoint_auth_method: 'none',
    redirect_uris: ['http://127.0.0.1:4000/'],
    grant_types: ['authorization_code', 'refresh_token'],
    response_types: ['code'],
  }],
  routes: {
    authorization: '/connect/authorize',
    token: '/connect/token',
    end_session: '/connect/endsession',
    jwks: '/connect/jwks',
    userinfo: '/connect/userinfo',
  },
  scopes: ['openid', 'offline_access', 'roles', 'profile', 'permissions', 'read', 'write'],
  claims: { openid: ['sub'], profile: ['name', 'email'] },
  pkce: { methods: ['S256'], required: () => true },
  cookies: { keys: accountsFile ? accountsFile.cookieKeys : ['kestrelio-test-cookie-key'] },
  ...(args.store ? { adapter: FileAdapter } : {}),
  // The sign-in form's address carries "Login?", as the service's does: the client's
  // sign-in page shows no back button over it.
  ...(accountsFile ? { jwks: accountsFile.jwks, interactions: { url: (ctx, interaction) => `/Account/Login?interaction=${interaction.uid}` } } : {}),
  ttl: { AccessToken: accessTtl, IdToken: 3600, RefreshToken: 86400, AuthorizationCode: 60, Session: 86400, Interaction: 3600, Grant: 86400 },
  features: {
    devInteractions: { enabled: !accountsFile },
    rpInitiatedLogout: { enabled: true },
    resourceIndicators: {
      enabled: true,
      defaultResource: () => resource,
      useGrantedResource: () => true,
      getResourceServerInfo: () => ({ scope: apiScopes, accessTokenFormat: 'jwt', accessTokenTTL: accessTtl }),
    },
  },
  async findAccount(ctx, id) {
    const account = Object.hasOwn(accounts, id) ? accounts[id] : undefined;
    if (!account) return undefined;
    return { accountId: id, async claims() { return { sub: id, name: account.name, email: account.email }; } };
  },
  async extraTokenClaims(ctx, token) {
    const account = Object.hasOwn(accounts, token.accountId ?? '') ? accounts[token.accountId] : undefined;
    return account ? { userId: account.userId, customerId: account.customerId } : {};
  },
  // Refresh tokens for every code of this client: offline_access is asked for
  // without a consent prompt.
  async issueRefreshToken(ctx, client) { return client.grantTypeAllowed('refresh_token'); },
  // The first-party client needs no consent screen: the grant covers every scope.
  async loadExistingGrant(ctx) {
    const grantId = ctx.oidc.result?.consent?.grantId || ctx.oidc.session.grantIdFor(ctx.oidc.client.clientId);
    if (grantId) return ctx.oidc.provider.Grant.find(grantId);
    const grant = new ctx.oidc.provider.Grant({ clientId: ctx.oidc.client.clientId, accountId: ctx.oidc.session.accountId });
    grant.addOIDCScope('openid offline_access roles profile permissions read write');
    grant.addResourceScope(resource, apiScopes);
    await grant.save();
    return grant;
  },
};


function passwordMatches(stored, given) {
  const [kind, salt, hash] = String(stored ?? '').split(':');
  if (kind !== 'scrypt' || !salt || !hash) return false;
  const want = Buffer.from(hash, 'hex');
  const got = crypto.scryptSync(String(given ?? ''), Buffer.from(salt, 'hex'), want.length);
  return want.length > 0 && crypto.timingSafeEqual(want, got);
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function formPage(uid, login, error) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Sign in</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{font-family:Inter,sans-serif;margin:0;background:#fff;color:#1b1b1f}
main{max-width:320px;margin:64px auto;padding:0 24px}h1{font-size:22px;font-weight:600}
label{display:block;margin:16px 0 6px;font-size:13px}input,button{font-family:inherit}
input{box-sizing:border-box;width:100%;padding:10px;font-size:15px;border:1px solid #c9c5d6;border-radius:8px}
button{margin-top:24px;width:100%;padding:12px;font-size:15px;font-weight:600;border:0;border-radius:8px;
background:#6e4afc;color:#fff;cursor:pointer}.error{color:#b3261e;font-size:13px}</style>
</head><body><main><h1>Sign in</h1>${error ? `<p class="error">${escapeHtml(error)}</p>` : ''}
<form method="post" action="/Account/Login?interaction=${encodeURIComponent(uid)}" autocomplete="off">
<input type="hidden" name="prompt" value="login">
<label for="login">User name</label><input id="login" name="login" value="${escapeHtml(login)}" autofocus>
<label for="password">Password</label><input id="password" name="password" type="password">
<button type="submit">Sign in</button></form></main></body></html>`;
}

function readForm(req) {
  return new Promise((resolve, reject) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => {
      body += chunk;
      if (body.length > 8192) reject(new Error('form too large'));
    });
    req.on('end', () => resolve(new URLSearchParams(body)));
    req.on('error', reject);
  });
}

// The sign-in form of --accounts: the provider's own interaction page, which checks
// the password against the stored scrypt hash. Neither the password nor the form
// body is logged.
async function signInForm(ctx, next) {
  if (ctx.path !== '/Account/Login') return next();
  const details = await provider.interactionDetails(ctx.req, ctx.res);
  if (details.uid !== ctx.query.interaction) ctx.throw(400, 'interaction mismatch');
  ctx.set('cache-control', 'no-store');
  if (details.prompt.name === 'consent') {
    // First-party client: the grant covers every scope without a consent page.
    const grant = (details.grantId && await provider.Grant.find(details.grantId))
      || new provider.Grant({ clientId: details.params.client_id, accountId: details.session.accountId });
    grant.addOIDCScope('openid offline_access roles profile permissions read write');
    grant.addResourceScope(resource, apiScopes);
    const grantId = await grant.save();
    const to = await provider.interactionResult(ctx.req, ctx.res, { consent: { grantId } }, { mergeWithLastSubmission: true });
    ctx.status = 303;
    ctx.redirect(to);
    return undefined;
  }
  if (ctx.method === 'GET') {
    ctx.type = 'html';
    ctx.body = formPage(details.uid, '', '');
    return undefined;
  }
  if (ctx.method !== 'POST') ctx.throw(405);
  const form = await readForm(ctx.req);
  const login = form.get('login') ?? '';
  const account = Object.hasOwn(accounts, login) ? accounts[login] : null;
  if (!account || !passwordMatches(account.password, form.get('password'))) {
    console.log(JSON.stringify({ event: 'login', status: 'refused' }));
    ctx.type = 'html';
    ctx.body = formPage(details.uid, login, 'Wrong user name or password.');
    return undefined;
  }
  console.log(JSON.stringify({ event: 'login', status: 'accepted' }));
  const to = await provider.interactionResult(ctx.req, ctx.res, { login: { accountId: login } }, { mergeWithLastSubmission: false });
  ctx.status = 303;
  ctx.redirect(to);
  return undefined;
}

// The issuer names the real port, so the server listens first, on the port asked for or
// one the system gives, and the provider answers on it once made. (A port probed and
// let go could be taken by another process of the test run before the provider got it.)
const server = http.createServer();
await new Promise((resolve, reject) => server.once('error', reject).listen(port || 0, '127.0.0.1', resolve));
const freePort = server.address().port;
const issuer = `http://${args['host-name'] ?? '127.0.0.1'}:${freePort}`;
const provider = new Provider(issuer, configuration);
if (accountsFile) provider.use(signInForm);
provider.use(async (ctx, next) => {
  await next();
  if (ctx.path === '/connect/token') {
    const grant = ctx.request.body?.grant_type ?? (ctx.oidc?.params?.grant_type) ?? null;
    console.log(JSON.stringify({ event: 'token', grant, status: ctx.status }));
  } else if (ctx.path.startsWith('/connect/endsession')) {
    console.log(JSON.stringify({ event: 'endsession', method: ctx.method, status: ctx.status, hint: ctx.query.id_token_hint ? 'present' : 'absent' }));
  }
});
provider.on('server_error', (ctx, err) => console.error('server_error', err));

server.on('request', provider.callback());
console.log(`issuer ${issuer}`);
// An issuer named "localhost" is also reached over ::1, which clients may try first;
// still the loopback only. A machine without IPv6 keeps the IPv4 listener alone.
if (args['host-name'] === 'localhost') {
  http.createServer(provider.callback()).on('error', () => {}).listen(freePort, '::1');
}
process.on('SIGTERM', () => server.close(() => process.exit(0)));
