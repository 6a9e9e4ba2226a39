'use strict';
// The voicemail drops of the test server: a store of teams and drops from which
// listUserVoiceMailDrop (the user's personal drops and the drops shared with the asked
// teams), fetchVoiceMailDrop (with its storage URL, which the list never carries),
// teams and team are answered; creating, updating and deleting change it, a name the
// user already has is refused with "FileName already exists", and playVoicemailDrop
// succeeds for a drop the store holds.

function testStore() {
  const drop = (vdRefKey, fileName, userId, teamId, type, data, length, createdOn) => ({
    fileName, vdRefKey, teamId, accountId: 'acc-1', createdOn, createdBy: 'Ada Admin', userId, length,
    campaignIdList: [], extension: type === null ? null : { type, data },
  });
  return {
    teams: [
      { id: 'team-sales', name: 'Sales' },
      { id: 'team-support', name: 'Support' },
      { id: 'team-night', name: 'Night "Owls" <b>' },
    ],
    drops: [
      drop('vd-agent-tts', 'Agent hello', 'u-agent', [], 'tts', 'Hello, sorry I missed you', 4, '2024-05-06T07:08:09.000Z'),
      drop('vd-agent-mp3', 'Agent upload', 'u-agent', null, 'upload', null, 12, '2024-05-07T10:00:00.000Z'),
      drop('vd-admin-wav', 'Admin recorded', 'u-admin', [], 's3url', null, 65.2, '2024-04-01T23:59:59.000Z'),
      drop('vd-admin-null', 'Admin \u00e9t\u00e9 "quoted"', 'u-admin', [], null, null, 3, null),
      drop('vd-sales-1', 'Sales promo', 'u-admin', ['team-sales'], 'mp3', null, 30, '2024-03-01T08:00:00.000Z'),
      drop('vd-support-1', 'Support closed', 'u-admin', ['team-support'], 'tts', 'We are closed', 8.5, '2024-02-01T08:00:00.000Z'),
      drop('vd-multi', 'All teams', 'u-other', ['team-sales', 'team-support', 'team-night'], 'wav', null, 20, '2024-01-01T08:00:00.000Z'),
    ],
    storageBase: 'https://media.example.test/drops/',
  };
}

function install(seed, effects, store, signedInUser = () => null) {
  let made = 0;
  const copy = (v) => JSON.parse(JSON.stringify(v));
  const listed = (d) => { const out = copy(d); delete out.storageUrl; return out; };
  const isShared = (d) => Array.isArray(d.teamId) && d.teamId.length > 0;
  const byKey = (k) => store.drops.findIndex((d) => d.vdRefKey === k);
  const refresh = () => { seed.query.teams = { data: copy(store.teams), totalCount: store.teams.length }; };
  refresh();
  Object.assign(effects, {
    listUserVoiceMailDrop({ input }) {
      const teams = new Set((input && input.teamIdList) || []);
      const userId = input && input.userId;
      const list = store.drops.filter((d) => (isShared(d) ? d.teamId.some((t) => teams.has(t)) : d.userId === userId));
      seed.query.listUserVoiceMailDrop = { totalCount: list.length, list: list.map(listed) };
    },
    fetchVoiceMailDrop({ input }) {
      const i = byKey(input && input.vdRefKey);
      seed.query.fetchVoiceMailDrop = i < 0 ? null : { ...copy(store.drops[i]), storageUrl: store.storageBase + store.drops[i].vdRefKey + '.mp3' };
    },
    team({ id }) {
      const t = store.teams.find((x) => x.id === id);
      seed.query.team = t ? copy(t) : null;
    },
    teams() { refresh(); },
    createVoicemailDrop({ input }, headers) {
      if (store.drops.some((d) => d.userId === input.userId && d.fileName === input.fileName)) {
        seed.mutation.createVoicemailDrop = { success: false, errors: [{ code: 'BAD_REQUEST', message: 'FileName already exists', details: null }], value: null };
        return;
      }
      made += 1;
      const type = input.extensionType && input.extensionType.value ? input.extensionType.value : input.extensionType;
      // Made now, by the user who saved it, as a real back end answers.
      const user = signedInUser(headers);
      const creator = user ? [user.firstName, user.lastName].filter(Boolean).join(' ') : '';
      const created = { fileName: input.fileName, vdRefKey: `vd-new-${made}`, teamId: [], accountId: 'acc-1',
        createdOn: new Date().toISOString(), createdBy: creator || input.userId, userId: input.userId, length: 5, campaignIdList: [],
        extension: { type: String(type || '').toLowerCase(), data: input.ttsContent || null } };
      store.drops.push(created);
      seed.mutation.createVoicemailDrop = { success: true, errors: [], value: { vdRefKey: created.vdRefKey } };
    },
    updateVoicemailDrop({ input }) {
      const i = byKey(input.vdRefKey);
      if (i < 0) { seed.mutation.updateVoicemailDrop = { success: false, errors: [{ code: 'BAD_REQUEST', message: 'Not found', details: null }], value: null }; return; }
      if (input.newFileName !== undefined && input.newFileName !== null) {
        if (store.drops.some((d, j) => j !== i && d.userId === input.userId && d.fileName === input.newFileName)) {
          seed.mutation.updateVoicemailDrop = { success: false, errors: [{ code: 'BAD_REQUEST', message: 'FileName already exists', details: null }], value: null };
          return;
        }
        store.drops[i].fileName = input.newFileName;
      }
      seed.mutation.updateVoicemailDrop = { success: true, errors: [], value: { vdRefKey: input.vdRefKey, isUpdated: true } };
    },
    deleteVoicemailDrop({ input }) {
      const i = byKey(input.vdRefKey);
      if (i >= 0) store.drops.splice(i, 1);
      seed.mutation.deleteVoicemailDrop = { success: i >= 0, errors: [], value: { isDeleted: i >= 0 } };
    },
    playVoicemailDrop({ input }) {
      const i = byKey(input.vdRefKey);
      seed.mutation.playVoicemailDrop = i >= 0 && input.callId
        ? { success: true, errors: [], value: { vdRefKey: input.vdRefKey, length: store.drops[i].length, fileName: store.drops[i].fileName } }
        : { success: false, errors: [{ code: 'BAD_REQUEST', message: 'No such call or drop', details: null }], value: null };
    },
  });
}

module.exports = { install, testStore };
