'use strict';
// The campaigns of the GraphQL test server (server.js --campaigns): 260 campaigns
// (drafts, active and inactive) dated around a fixed test time, one of them running
// with calls in progress, 130 past calls and 60 contacts still queued. Its views
// answer campaign pages (filters, search, paging), call and contact pages, start and
// stop (which change the campaigns), and monitor/whisper/barge by call id.
// The C++ tests hold the same fixed time (their virtual clock starts there).

const TEST_NOW = Date.parse('2026-03-02T12:00:00.000Z');
const DAY = 86400000;
const RUNNING_ID = 'cmp-000';
const REFUSED_ID = 'cmp-007';      // start and stop answer success false
const AGENT_USER_IDS = ['agent-1'];  // start and stop refused for them
const WORDS = ['Spring', 'Summer', 'Autumn', 'Winter', 'Renewals', 'Outreach', 'Follow-up', 'Survey', 'Webinar', 'Leads'];

function iso(ms) {
  return new Date(ms).toISOString();
}

function campaignAt(i) {
  const kind = i % 3;  // 0 draft, 1 active, 2 inactive
  const start = TEST_NOW - ((i % 20) + 1) * DAY;
  const end = TEST_NOW + ((i % 15) - 4) * DAY;
  return {
    createdAt: iso(start - DAY),
    updatedAt: null,
    campaignId: `cmp-${String(i).padStart(3, '0')}`,
    campaignName: `${WORDS[i % WORDS.length]} ${WORDS[(i * 7 + 3) % WORDS.length]} ${String(i).padStart(3, '0')}`,
    groupId: `grp-${i % 5}`,
    active: i === 0 ? true : kind === 1,
    ddi: '+442071234567',
    startDate: iso(start),
    endDate: iso(end),
    description: null,
    isDeleted: false,
    isDraft: i === 0 ? false : kind === 0,
    agentCount: (i % 9) + 1,
    contactCount: (i % 40) * 25 + 10,
    priority: i % 4,
    deletedAt: null,
  };
}

function makeStore() {
  const campaigns = [];
  for (let i = 0; i < 260; ++i) campaigns.push(campaignAt(i));
  campaigns[0].campaignName = 'Summer Outreach';
  const live = [];
  for (let i = 1; i <= 3; ++i) {
    live.push({
      callId: `live-${i}`, contactId: `ct-live-${i}`, contactName: `Live Contact ${i}`,
      contactPrimaryNumber: `+4420700000${i}`, contactGroupId: 'grp-0', userId: `agent-${i}`,
      userName: `Agent ${i}`, userDefaultOutboundCallerId: '+442071234567', dialledAt: iso(TEST_NOW - (70 + i * 60) * 1000),
      outcome: 'In Progress', duration: 0, campaignDDI: '+442071234567', phoneType: i === 3 ? 'Yealink' : 'web',
      eventDateTime: iso(TEST_NOW - (65 + (i - 1) * 60) * 1000),
    });
  }
  const outcomes = ['Call Answered', 'No Answer', 'Time Out', 'Agent Unavailable'];
  const past = [];
  for (let i = 1; i <= 130; ++i) {
    const outcome = outcomes[i % outcomes.length];
    past.push({
      callId: `past-${i}`, contactId: `ct-past-${i}`, contactName: `Past Contact ${i}`,
      contactPrimaryNumber: `+4420711${String(i).padStart(4, '0')}`, contactGroupId: 'grp-0', userId: `agent-${(i % 3) + 1}`,
      userName: i % 10 === 0 ? null : `Agent ${(i % 3) + 1}`, userDefaultOutboundCallerId: null,
      dialledAt: iso(TEST_NOW - i * 600000), outcome, duration: outcome === 'Call Answered' ? 30 + i : 0,
      campaignDDI: '+442071234567', phoneType: null, eventDateTime: null,
    });
  }
  const upcoming = [];
  for (let i = 1; i <= 60; ++i) {
    upcoming.push({
      contactId: `ct-up-${i}`, primaryNumber: `+4420722${String(i).padStart(4, '0')}`, groupId: 'grp-0',
      busyRetries: i % 2, noAnswerRetries: i % 3, voicemailRetries: 0, lastAssignedAgentId: null,
      lastDialled: null, outcome: 'Upcoming', contactName: i % 7 === 0 ? null : `Queued Contact ${i}`,
    });
  }
  return { campaigns, calls: { [RUNNING_ID]: { live, past, upcoming } } };
}

function page(list, args, limit) {
  const offset = Number(args.offset || 0);
  const size = Number(args.limit || limit);
  return list.slice(offset, offset + size);
}

function claim(headers, name) {
  const token = (headers || {})['x-access-token'] || '';
  try {
    return JSON.parse(Buffer.from(token.split('.')[1] || '', 'base64url').toString('utf8'))[name];
  } catch (e) {
    return undefined;
  }
}

// A store may name its own agents (user ids refused start and stop) and its own
// refused campaign (null for none); the fixed store's are the defaults.
function views(store) {
  const byId = (id) => store.campaigns.find((c) => c.campaignId === id);
  const agents = store.agentUserIds || AGENT_USER_IDS;
  const refused = store.refusedId === undefined ? REFUSED_ID : store.refusedId;
  const switchTo = (active) => (args, headers) => {
    if (agents.includes(claim(headers, 'userId')) || String(claim(headers, 'role') || '').toUpperCase() === 'AGENT') {
      return { error: 'UNAUTHORIZED: agents may not start or stop campaigns' };
    }
    const c = byId(args.id);
    if (!c) return { error: `no campaign ${args.id}` };
    if (args.id === refused) return { data: { success: false } };
    c.active = active;
    return { data: { success: true } };
  };
  return {
    campaigns(args) {
      const f = args.filter || {};
      const search = (f.search || '').toLowerCase();
      const from = f.duration ? Date.parse(f.duration.startDate) : null;
      const to = f.duration ? Date.parse(f.duration.endDate) : null;
      const list = store.campaigns.filter((c) => {
        if (f.isActive !== undefined && f.isActive !== null && Boolean(c.active) !== f.isActive) return false;
        if (f.isDraft !== undefined && f.isDraft !== null && Boolean(c.isDraft) !== f.isDraft) return false;
        if (search && !c.campaignName.toLowerCase().includes(search)) return false;
        if (from !== null && (Date.parse(c.startDate) > to || Date.parse(c.endDate) < from)) return false;
        return true;
      });
      return { data: { data: page(list, args, 100), totalCount: list.length } };
    },
    campaignCallList(args) {
      const calls = store.calls[args.campaignId] || { live: [], past: [] };
      const f = args.filter || {};
      let list;
      if (f.pastCalls) list = calls.past;
      else if (f.outcome) list = calls.live.filter((c) => c.outcome.toLowerCase() === f.outcome.toLowerCase());
      else list = calls.live.concat(calls.past);
      return { data: { data: page(list, args, 50), totalCount: list.length, limit: 50, offset: Number(args.offset || 0) } };
    },
    campaignUpcomingCallContacts(args) {
      const list = (store.calls[args.campaignId] || { upcoming: [] }).upcoming;
      return { data: { data: page(list, args, 50), totalCount: list.length, limit: 50, offset: Number(args.offset || 0) } };
    },
    startCampaign: switchTo(true),
    stopCampaign: switchTo(false),
    initiateMWB(args) {
      const id = (args.input || {}).destCallId;
      if (id === 'call-refused') {
        return { data: { success: false, errors: [{ code: 'BAD_REQUEST', message: 'The call has already ended' }], value: null } };
      }
      if (id === 'call-refused-silently') return { data: { success: false, errors: [], value: null } };
      return { data: { success: true, errors: null, value: 'ok' } };
    },
  };
}

module.exports = { makeStore, views, TEST_NOW, RUNNING_ID, REFUSED_ID };
