'use strict';
// The company's users as the test server computes them: usersList by search, teams,
// roles and offset over a store of users, teams and presence; teams; userPresenceStatus
// for the asked ids. A store is {users: [Teammate records], teams: [{id, name}],
// presence: {userId: "available" | "away" | "busy" | "offline"}}; makeStore(n) makes one
// of n users across five teams, with roles, supervised teams, pictures (some empty,
// some absent) and inactive numbers.
//
// Search: first name, last name, email or extension containing the text, any case.
// teamIds: members of any given team, and their supervisors with includeTeamSupervisors.
// roles: the user's role is one of them. The answer keeps the store's order.

const FIRST = ['Ada', 'Alan', 'Grace', 'Linus', 'Margaret', 'Edsger', 'Barbara', 'Donald', 'Frances', 'Ken',
  'Radia', 'Niklaus', 'Sophie', 'Tim', 'Hedy', 'Dennis', 'Karen', 'John', 'Anita', 'Bjarne'];
const LAST = ['Lovelace', 'Turing', 'Hopper', 'Torvalds', 'Hamilton', 'Dijkstra', 'Liskov', 'Knuth', 'Allen',
  'Thompson', 'Perlman', 'Wirth', 'Wilson', 'Berners', 'Lamarr', 'Ritchie', 'Jones', 'Backus', 'Borg', 'Stroustrup'];
const ROLES = ['AGENT', 'AGENT', 'SUPERVISOR', 'AGENT', 'ADMIN'];

function teamsOf(n) {
  const out = [];
  for (let i = 1; i <= n; ++i) out.push({ id: `team-${i}`, name: `Team ${i}` });
  return out;
}

function number(id, digits, active, created) {
  return {
    id, active, name: active ? 'Direct line' : 'Old line', number: `+1555${digits}`, routingType: 'EXTENSION',
    routingData: null, routingLocationName: null, createdAt: created, updatedAt: null, ownershipType: 'PRIVATE',
    carrier: null, isSms: false, status: null, accountName: null, city: null, state: null, country: 'US',
  };
}

function makeStore(count = 1500, teamCount = 5) {
  const teams = teamsOf(teamCount);
  const users = [];
  const presence = {};
  const statuses = ['available', 'busy', 'offline', 'away'];
  for (let i = 0; i < count; ++i) {
    const id = `user-${String(i).padStart(4, '0')}`;
    const first = FIRST[i % FIRST.length];
    const last = `${LAST[Math.floor(i / FIRST.length) % LAST.length]}${i >= 400 ? i : ''}`;
    const role = ROLES[i % ROLES.length];
    const created = new Date(Date.UTC(2024, 0, 1) + i * 60000).toISOString();
    const digits = String(100000 + i);
    const numbers = [number(`${id}-n1`, digits, true, created)];
    if (i % 7 === 0) numbers.push(number(`${id}-n2`, String(900000 + i), false, created));
    let image = null;
    if (i % 3 === 0) image = { url: `https://media.test/pictures/${id}.png`, caption: null };
    else if (i % 3 === 1) image = { url: '', caption: null };
    users.push({
      id, firstName: first, lastName: last, active: true, email: `${first}.${last}@company.test`.toLowerCase(),
      role, status: 'ACTIVE', extension: String(2000 + i), timezone: 'UTC', emergencyAddress: null,
      emergencyPhoneNumber: null, image, defaultPhoneNumber: numbers[0], phoneNumbers: numbers,
      presence: statuses[i % statuses.length], createdAt: created, updatedAt: created,
      teamIds: [teams[i % teamCount].id],
      supervisedTeamIds: role === 'SUPERVISOR' ? [teams[(i + 1) % teamCount].id] : [],
      defaultOutboundCallerId: null,
    });
    presence[id] = statuses[i % statuses.length];
  }
  return { users, teams, presence };
}

class TeammateStore {
  constructor(store) {
    this.users = store.users || [];
    this.teams = store.teams || [];
    this.presence = store.presence || {};
  }

  handles(field) {
    return field === 'usersList' || field === 'teams' || field === 'userPresenceStatus';
  }

  answer(field, args) {
    if (field === 'teams') return { data: { data: this.teams, totalCount: this.teams.length } };
    if (field === 'userPresenceStatus') {
      const ids = (args && args.ids) || [];
      return {
        data: ids.filter((id) => this.presence[id] !== undefined).map((id) => ({
          id, status: this.presence[id], actionMessage: null, customerId: null, userId: id,
        })),
      };
    }
    const filter = (args && args.filter) || {};
    const text = typeof filter.search === 'string' ? filter.search.toLowerCase() : '';
    const teamIds = Array.isArray(filter.teamIds) ? filter.teamIds : [];
    const roles = Array.isArray(filter.roles) ? filter.roles.filter((r) => r) : [];
    const matched = this.users.filter((u) => {
      if (text && ![u.firstName, u.lastName, u.email, u.extension].some((v) => (v || '').toLowerCase().includes(text))) {
        return false;
      }
      if (teamIds.length > 0) {
        const member = (u.teamIds || []).some((t) => teamIds.includes(t));
        const supervisor = filter.includeTeamSupervisors && (u.supervisedTeamIds || []).some((t) => teamIds.includes(t));
        if (!member && !supervisor) return false;
      }
      if (roles.length > 0 && !roles.includes(u.role)) return false;
      return true;
    });
    const offset = Number.isInteger(args.offset) ? args.offset : 0;
    const limit = Number.isInteger(args.limit) ? args.limit : matched.length;
    return { data: { items: matched.slice(offset, offset + limit), totalCount: matched.length } };
  }
}

module.exports = { TeammateStore, makeStore };
