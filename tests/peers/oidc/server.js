// The OpenID Connect provider of the sign-in tests: oidc-provider on 127.0.0.1 and a
// free port. Prints "issuer <url>" once it listens; one JSON line per token call on
// standard output ({"event":"token","grant":...,"status":...}) so tests can count them.
//
//   node server.js [--access-ttl=<seconds>] [--port=<n>]
//
// A public native client "velmora-agent-app" with PKCE S256 and the loopback
// redirect http://127.0.0.1:4000/; refresh tokens rotate on every use; access tokens
// are JWTs carrying userId and customerId. Test accounts: agent1 and agent2 (any password).
import net from 'node:net';
import Provider from 'oidc-provider';

const args = Object.fromEntries(process.argv.slice(2).map((a) => {
  const [k, v] = a.replace(/^--/, '').split('=');
  return [k, v ?? 'true'];
}));
const accessTtl = Number(args['access-ttl'] ?? 3600);
const port = Number(args.port ?? 0);

const accounts = {
  agent1: { userId: 'user-1', customerId: 'customer-1', name: 'Agent One', email: 'agent1@example.com' },
  agent2: { userId: 'user-2', customerId: 'customer-2', name: 'Agent Two', email: 'agent2@example.com' },
};
const resource = 'urn:kestrelio:api';
const apiScopes = 'roles profile permissions read write';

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
  cookies: { keys: ['kestrelio-test-cookie-key'] },
  ttl: { AccessToken: accessTtl, IdToken: 3600, RefreshToken: 86400, AuthorizationCode: 60, Session: 86400, Interaction: 3600, Grant: 86400 },
  features: {
    devInteractions: { enabled: true },
    rpInitiatedLogout: { enabled: true },
    resourceIndicators: {
      enabled: true,
      defaultResource: () => resource,
      useGrantedResource: () => true,
      getResourceServerInfo: () => ({ scope: apiScopes, accessTokenFormat: 'jwt', accessTokenTTL: accessTtl }),
    },
  },
  async findAccount(ctx, id) {
    const account = accounts[id];
    if (!account) return undefined;
    return { accountId: id, async claims() { return { sub: id, name: account.name, email: account.email }; } };
  },
  async extraTokenClaims(ctx, token) {
    const account = accounts[token.accountId];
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

// The issuer names the real port, so a free one is found first.
const freePort = port || await new Promise((resolve) => {
  const probe = net.createServer().listen(0, '127.0.0.1', () => {
    const p = probe.address().port;
    probe.close(() => resolve(p));
  });
});
const issuer = `http://127.0.0.1:${freePort}`;
const provider = new Provider(issuer, configuration);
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

const server = provider.listen(freePort, '127.0.0.1', () => console.log(`issuer ${issuer}`));
process.on('SIGTERM', () => server.close(() => process.exit(0)));
