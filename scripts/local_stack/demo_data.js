'use strict';
// The local stack's demo data, written into its run folder at every start:
//   seed.json      answers of the GraphQL simulator (tests/peers/appsync/server.js --seed=):
//                  the two demo users (picked by the token's userId), company and product,
//                  the contact store (CRM contacts of entities "Contact" and "Lead", "Private"
//                  and "Shared" ones of entity "Local", "Echo test" among the shared, two CRM
//                  contacts sharing one number), a page of call history, queue calls,
//                  voicemails, teammates with presence, a dozen campaigns (one running
//                  with live, past and queued calls), teammates' live calls;
//   accounts.json  the OpenID provider's demo accounts (tests/peers/oidc/server.js --accounts=):
//                  "demo" (an administrator with CRM access) and "demo2" (an agent without
//                  CRM access, who sees only service-kept contacts), their passwords as scrypt
//                  hashes, with the provider's signing and cookie keys kept from the first start
//                  in the state folder;
//   media/voicemail.wav  the recording every voicemail and recorded call plays.
//
// node demo_data.js <template seed.json> <run folder> <keys file>
// Environment: KQ_STACK_SIP_PASSWORD (the demo user's SIP password), KQ_DEMO_PASSWORD
// (both demo accounts' password), KQ_STACK_WSS_URL, KQ_STACK_MEDIA_URL, KQ_STACK_ECHO_NUMBER.
// The second account registers with the demo user's SIP subscriber: it is a second
// GraphQL user, not a second SIP line.
// Every shape comes from the template, which holds every field of every answer, so the
// answers stay valid for the schema; an override naming a field the template lacks is an
// error rather than an answer the simulator would refuse later.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [templatePath, runDir, keysPath] = process.argv.slice(2);
const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const sipPassword = env('KQ_STACK_SIP_PASSWORD');
const demoPassword = env('KQ_DEMO_PASSWORD');
const wssUrl = env('KQ_STACK_WSS_URL');
const mediaUrl = env('KQ_STACK_MEDIA_URL');
const echoNumber = env('KQ_STACK_ECHO_NUMBER');
const demoGreetingText = 'You have reached Robin. Please leave a message.';

const DEMO = {
  login: 'demo',
  userId: 'demo-user',
  customerId: 'demo-customer',
  sipUser: 'demo',
  firstName: 'Robin',
  lastName: 'Demo',
  email: 'robin.demo@kestrelio.test',
  number: '+12125550100',
  extension: '101',
  company: 'Harbor Lane Logistics',
};
// The third account: the demo user's colleague whose click-to-call device is the desk
// phone (a dial link dials there through the back end; the desk phone itself is simulated).
const DESK = {
  login: 'desk',
  userId: 'demo-desk',
  firstName: 'Dana',
  lastName: 'Desk',
  email: 'dana.desk@kestrelio.test',
  extension: '120',
};
// The second account: an agent of the same company without access to CRM contacts.
const DEMO2 = {
  login: 'demo2',
  userId: 'demo-agent',
  firstName: 'Sam',
  lastName: 'Lane',
  email: 'sam.lane@kestrelio.test',
  extension: '110',
};
// The number two CRM contacts share: the default-contact panel chooses between them.
const SHARED_NUMBER = '+12125550177';

const template = JSON.parse(fs.readFileSync(templatePath, 'utf8'));

function shape(base, overrides, where) {
  const out = JSON.parse(JSON.stringify(base));
  for (const [k, v] of Object.entries(overrides)) {
    if (!(k in out)) throw new Error(`the template has no field ${where}.${k}`);
    const isObject = (x) => x && typeof x === 'object' && !Array.isArray(x);
    out[k] = isObject(v) && isObject(out[k]) ? shape(out[k], v, `${where}.${k}`) : v;
  }
  return out;
}

const now = Date.now();
const iso = (msAgo) => new Date(now - msAgo).toISOString();
const MIN = 60 * 1000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

// --- people -------------------------------------------------------------------------
const contactNames = [
  ['Avery', 'Hughes', 'Northwind Traders'], ['Blake', 'Morrison', 'Fabrikam'], ['Carmen', 'Ortiz', 'Contoso Dental'],
  ['Dmitri', 'Volkov', 'Tailspin Toys'], ['Elena', 'Rossi', 'Adatum Corp'], ['Farah', 'Khan', 'Litware'],
  ['Gabriel', 'Silva', 'Proseware'], ['Hana', 'Sato', 'Wingtip Supplies'], ['Ivan', 'Petrov', 'Lucerne Publishing'],
  ['Julia', 'Becker', 'Margie\'s Travel'], ['Kofi', 'Mensah', 'Coho Vineyard'], ['Lena', 'Larsen', 'Alpine Ski House'],
  ['Mateo', 'Garcia', 'Blue Yonder Air'], ['Nora', 'Walsh', 'City Power & Light'], ['Omar', 'Haddad', 'Humongous Insurance'],
  ['Priya', 'Patel', 'Trey Research'], ['Quinn', 'Murphy', 'Woodgrove Bank'], ['Rosa', 'Delgado', 'Fourth Coffee'],
  ['Samuel', 'Okafor', 'Graphic Design Institute'], ['Tara', 'Nguyen', 'Relecloud'], ['Ulrich', 'Weber', 'VanArsdel'],
  ['Vera', 'Novak', 'Bellows College'], ['Wei', 'Chen', 'School of Fine Art'], ['Ximena', 'Ruiz', 'Southridge Video'],
  ['Yusuf', 'Demir', 'Consolidated Messenger'], ['Zoe', 'Campbell', 'Wide World Importers'], ['Aiden', 'Brooks', 'Northwind Traders'],
  ['Bianca', 'Costa', 'Fabrikam'], ['Caleb', 'Reed', 'Contoso Dental'], ['Daria', 'Ivanova', 'Tailspin Toys'],
  ['Emeka', 'Eze', 'Adatum Corp'], ['Freya', 'Lind', 'Litware'], ['Gustavo', 'Pereira', 'Proseware'], ['Helena', 'Fischer', 'Wingtip Supplies'],
];

function phone(n) {
  const national = `212555${String(n).padStart(4, '0')}`;
  return { e164: `+1${national}`, national };
}

const contactTemplate = template.query.contacts[0];
// kind: { type: "CRM", entity: "Contact" | "Lead" } or { type: "Private" | "Shared", entity: "Local" }, and who made it.
function contact(id, firstName, lastName, companyName, number, kind, extra = {}) {
  const owner = kind.createdBy || DEMO;
  const crm = kind.type === 'CRM';
  const p = number.startsWith('+') ? { e164: number, national: number.slice(2) } : { e164: number, national: number };
  return shape(contactTemplate, {
    id, firstName, lastName, entity: kind.entity, defaultContact: false,
    phoneNumbers: [p.e164], emails: [`${firstName}.${lastName}`.toLowerCase().replace(/[^a-z.]/g, '') + '@example.com'],
    companyName, defaultSetByUserId: null, defaultSetByFullName: null,
    deeplinkUrl: crm ? `https://crm.example.com/${kind.entity.toLowerCase()}/${id}` : null,
    updatedAt: iso(30 * DAY), isInContactGroup: false, lastSyncDate: iso(DAY), customerId: DEMO.customerId,
    phones: [{ name: 'work', number: p.e164, strippedNumber: p.national, e164number: p.e164, nationalNumber: p.national,
      dialCountryCode: number.startsWith('+1') ? 1 : 0 }],
    updatedOn: iso(30 * DAY), countryCode: 'US', type: kind.type, createdByUserId: owner.userId, updatedByUserId: owner.userId,
    createdOn: iso(60 * DAY), externalContactId: crm ? `crm-${id}` : null, department: null,
    address: { address1: null, address2: null, city: 'New York', zipCode: '10001' }, company: companyName,
    instanceId: null, clientConnectorId: null, owner: owner.userId, createdByUserName: `${owner.firstName} ${owner.lastName}`,
    updatedByUserName: `${owner.firstName} ${owner.lastName}`, emailAddress: null, title: null, teamId: null,
    ...extra,
  }, 'contact');
}

const SHARED = { type: 'Shared', entity: 'Local' };
const contacts = [contact('contact-echo', 'Echo', 'test', 'Kestrelio demo', echoNumber, SHARED,
  { emails: [], phones: [{ name: 'extension', number: echoNumber, strippedNumber: echoNumber, e164number: echoNumber,
    nationalNumber: echoNumber, dialCountryCode: 0 }], countryCode: null, address: { address1: null, address2: null, city: null, zipCode: null } })];
// The first 20 are the CRM's (contacts and leads), then the demo user's private ones, then
// shared ones, and the last two are the second account's private contacts.
function kindOf(i) {
  if (i < 20) return { type: 'CRM', entity: i % 3 === 2 ? 'Lead' : 'Contact' };
  if (i < 25) return { type: 'Private', entity: 'Local' };
  if (i < 32) return SHARED;
  return { type: 'Private', entity: 'Local', createdBy: DEMO2 };
}
contactNames.forEach(([f, l, c], i) => contacts.push(contact(`contact-${i + 1}`, f, l, c, phone(120 + i).e164, kindOf(i))));
// Yusuf Demir (the demo user's last private contact) made a near twin of Ximena Ruiz, the
// one before it: the same names and company on its own number, so a new contact with
// those names is similar to both and the duplicate review can merge it into one.
{
  const twin = contacts.find((x) => x.id === 'contact-25');
  Object.assign(twin, { firstName: 'Ximena', lastName: 'Ruiz', companyName: 'Southridge Video', company: 'Southridge Video',
    emails: ['ximena.ruiz.home@example.com'] });
}
// Avery Hughes (a CRM contact) and Carmen Ortiz (a CRM lead) on one number.
for (const id of ['contact-1', 'contact-3']) {
  const c = contacts.find((x) => x.id === id);
  c.phoneNumbers = [SHARED_NUMBER];
  c.phones = [{ ...c.phones[0], number: SHARED_NUMBER, e164number: SHARED_NUMBER, strippedNumber: SHARED_NUMBER.slice(1),
    nationalNumber: SHARED_NUMBER.slice(2) }];
}

const teams = [{ id: 'team-support', name: 'Support' }, { id: 'team-sales', name: 'Sales' }];
// Colleagues' extensions have four digits, as the keypad names a colleague from four or
// five typed digits (three are kept for emergency numbers).
const teammateNames = [
  ['Jordan', 'Lee', '1102', 'available'], ['Sasha', 'Klein', '1103', 'busy'], ['Morgan', 'Price', '1104', 'away'],
  ['Riley', 'Adams', '1105', 'offline'], ['Casey', 'Moreno', '1106', 'available'], ['Devon', 'Shah', '1107', 'busy'],
  ['Jamie', 'Fox', '1108', 'available'], ['Alex', 'Novak', '1109', 'offline'],
];
const mate = template.query.usersList.items[0];
const numberTemplate = mate.defaultPhoneNumber;
function numberRecord(id, number, name) {
  return shape(numberTemplate, {
    id, active: true, name, number, routingType: 'EXTENSION', routingData: null, routingLocationName: null,
    createdAt: iso(90 * DAY), updatedAt: iso(90 * DAY), ownershipType: 'PRIVATE', carrier: null, isSms: true,
    status: 'active', accountName: null, city: 'New York', state: 'NY', country: 'US',
  }, 'phoneNumber');
}
const teammates = teammateNames.map(([f, l, ext, presence], i) => {
  const n = numberRecord(`number-${ext}`, phone(200 + i).e164, `${f} ${l}`);
  return shape(mate, {
    id: `teammate-${ext}`, firstName: f, lastName: l, active: true, email: `${f}.${l}@kestrelio.test`.toLowerCase(),
    role: 'AGENT', status: 'ACTIVE', extension: ext, timezone: 'America/New_York', emergencyAddress: null,
    emergencyPhoneNumber: null, image: null, defaultPhoneNumber: n, phoneNumbers: [n], presence,
    createdAt: iso(120 * DAY), updatedAt: iso(2 * DAY), teamIds: [teams[i % 2].id], supervisedTeamIds: [],
    defaultOutboundCallerId: n.number,
  }, 'teammate');
});
// "Echo Colleague": a colleague on the echo's extension, so their details screen's call
// reaches the echo. Pictures from the stack's media server: one good, one missing (404)
// and one that is not an image; the details screen shows the initials for the last two.
const echoMate = (() => {
  const n = numberRecord('number-echo-colleague', echoNumber, 'Echo line');
  return shape(mate, {
    id: 'teammate-echo', firstName: 'Echo', lastName: 'Colleague', active: true, email: 'echo.colleague@kestrelio.test',
    role: 'SUPERVISOR', status: 'ACTIVE', extension: echoNumber, timezone: 'America/New_York', emergencyAddress: null,
    emergencyPhoneNumber: null, image: { url: `${mediaUrl}/pictures/echo-colleague.png`, caption: null },
    defaultPhoneNumber: null, phoneNumbers: [n], presence: 'available', createdAt: iso(120 * DAY),
    updatedAt: iso(2 * DAY), teamIds: [teams[0].id], supervisedTeamIds: [teams[1].id], defaultOutboundCallerId: null,
  }, 'teammate');
})();
// The list the server gives: the colleagues and "Echo Colleague" (kept out of the other
// demo records). A call to the echo is named after it, as the back end names a call to a
// colleague's extension.
const listed = [...teammates, echoMate];
teammates[0].image = { url: `${mediaUrl}/pictures/missing.png`, caption: null };
teammates[1].image = { url: `${mediaUrl}/pictures/not-an-image.png`, caption: null };
// Presence records are keyed by the colleague's user id, the id the list carries.
const presenceTemplate = template.query.userPresenceStatus[0];
const presences = listed.map((t) => shape(presenceTemplate, {
  id: t.id, status: t.presence, actionMessage: null, customerId: DEMO.customerId, userId: t.id,
}, 'presence'));

// --- the demo user, company and product ------------------------------------------
const userTemplate = template.query.user;
const own = numberRecord('number-demo', DEMO.number, 'Main line');
const allowance = { national: { phoneNumberPrefixes: [], isAllowanceUnlimited: true, allowanceValue: null },
  international: { callingCountryCodes: [], isAllowanceUnlimited: true, allowanceValue: null } };
const product = shape(userTemplate.product, {
  id: 'product-demo', isoCountryCode: 'US', countryName: 'United States', description: 'Demo plan of the local stack',
  status: 'ACTIVE', type: 'STANDARD', name: 'Demo plan', externalProductId: null, createdByEmail: null,
  createdAtUtc: iso(365 * DAY), updatedAtUtc: iso(30 * DAY), smsAllowance: allowance, callsAllowance: allowance,
  promotion: false, restrictionSet: [],
}, 'product');
const forwardOff = { enabled: false, type: 'EXTERNAL_NUMBER', externalPhoneNumber: null, teamId: null, teammateId: null };
const user = shape(userTemplate, {
  id: DEMO.userId, firstName: DEMO.firstName, lastName: DEMO.lastName, email: DEMO.email, role: 'ADMIN',
  extension: DEMO.extension, companyName: DEMO.company, jobTitle: 'Support agent', department: 'Customer care',
  timezone: 'America/New_York', emergencyAddress: null, emergencyPhoneNumber: null, image: null,
  defaultPhoneNumber: own, defaultOutboundCallerId: own.number, phoneNumbers: [own],
  createdAt: iso(365 * DAY), updatedAt: iso(DAY),
  sipCredentials: { username: DEMO.sipUser, password: sipPassword },
  credentials: [{ username: DEMO.sipUser, password: sipPassword, deviceType: 'windows', urls: [wssUrl] }],
  userSettings: {
    id: 'settings-demo', alwaysForward: forwardOff,
    ifBusyForward: { ...forwardOff, waitingTime: '20' }, ifNoAnswerForward: { ...forwardOff, waitingTime: '20' },
    autoRecordInboundCall: { enabled: false }, autoRecordOutboundCall: { enabled: false },
    // Calls are recorded, and the user may pause and resume a recording.
    callRecording: { enabled: true }, pauseResumeControls: { enabled: true },
    // The AI summary and transcription of recorded calls.
    callSummary: { enabled: true }, callTranscription: { enabled: true },
    callPreferences: { enabled: false, wrapUpTime: 0 }, exceptionList: [], locale: 'en-US', role: 'ADMIN',
    crmLocationForNotesInSoftphone: 'SOFTPHONE', smsNumbers: [own.number], timezone: 'America/New_York', trustedList: [],
    userRingTime: '30', webRtcEndpointMode: null, c2cOutboundCallDevice: 'SOFTPHONE',
    voicemail: { enabled: true, type: 'TEXT_TO_SPEECH', text: demoGreetingText,
      audioLink: null, audioFile: null, voicemailToEmailAble: false },
    callAndSmsLogsAccess: { accessType: 'DEFAULT', userIds: [] },
  },
  locationId: null, teams, supervisedTeamIds: [], productId: product.id, productName: product.name, product,
  status: 'ACTIVE', teamIds: teams.map((t) => t.id),
  voicemail: { enabled: true, type: 'TEXT_TO_SPEECH', text: demoGreetingText,
    audioLink: null, audioFile: null, voicemailToEmailAble: false },
}, 'user');

// The second account: the same company and plan, an agent without CRM access, registering
// with the demo SIP subscriber.
const agentSettings = { ...user.userSettings, id: 'settings-demo-agent', role: 'AGENT', accessToCRMContacts: false, sharedContact: true };
const agent = shape(user, {
  id: DEMO2.userId, firstName: DEMO2.firstName, lastName: DEMO2.lastName, email: DEMO2.email, role: 'AGENT',
  extension: DEMO2.extension, jobTitle: 'Agent', userSettings: agentSettings,
}, 'user');
user.userSettings.accessToCRMContacts = true;
user.userSettings.sharedContact = true;
// The desk-phone account: the demo user's rights and CRM notes in the softphone, its calls
// placed on the desk phone.
// An agent: the desk-phone call's banner is an agent's (an administrator watches the
// company's calls in the live feed instead).
const desk = shape(user, {
  id: DESK.userId, firstName: DESK.firstName, lastName: DESK.lastName, email: DESK.email, extension: DESK.extension,
  role: 'AGENT',
  userSettings: { ...user.userSettings, id: 'settings-demo-desk', role: 'AGENT', c2cOutboundCallDevice: 'DESKPHONE',
    crmNotesAndCategoriesInSoftphone: true, crmLocationForNotesInSoftphone: 'SOFTPHONE', notesAndCategories: { enabled: true } },
}, 'user');

const company = shape(template.query.company, {
  id: DEMO.customerId, locale: 'en-US', name: DEMO.company, phone: '+12125550199', website: 'https://example.com',
  profilePicture: null, timezone: 'America/New_York',
  settings: {
    alwaysForward: forwardOff, ifNoAnswerForward: { ...forwardOff, waitingTime: 20 }, ifBusyForward: { ...forwardOff, waitingTime: 20 },
    autoRecordInboundCall: { enabled: false }, autoRecordOutboundCall: { enabled: false },
    callRecording: { enabled: true }, pauseResumeControls: { enabled: true },
    callSummary: { enabled: true }, callTranscription: { enabled: true },
    consentMessage: null, smsStopText: 'STOP', smsQuitText: 'QUIT', smsCancelText: 'CANCEL',
    smsUnsubscribeText: 'UNSUBSCRIBE', smsStopAllText: 'STOPALL', syncThresholdDuration: 0,
  },
}, 'company');

// --- history ------------------------------------------------------------------------
const recordingUrl = `${mediaUrl}/voicemail.wav`;
const callTemplate = template.query.callLogs.items[0];
const history = [];
for (let i = 0; i < 30; i += 1) {
  const c = contacts[1 + (i * 7) % (contacts.length - 1)];
  const inbound = i % 3 !== 1;
  const missed = inbound && i % 5 === 0;
  const voicemail = missed && i % 10 === 0;
  const duration = missed ? 0 : 35 + (i * 53) % 600;
  const created = iso(i * 5 * HOUR + (i % 4) * 13 * MIN);
  history.push(shape(callTemplate, {
    id: `call-${i + 1}`, user_call_data_id: `ucd-${i + 1}`, call_id: `call-id-${i + 1}`, user_id: DEMO.userId,
    kestrelio_user_id: DEMO.userId, user_name: `${DEMO.firstName} ${DEMO.lastName}`, user_number: DEMO.number,
    contact_id: c.id, contact_name: `${c.firstName} ${c.lastName}`, contact_number: c.phoneNumbers[0],
    team_id: null, team_name: null, campaign_id: null, campaign_name: null,
    call_outcome: missed ? 'missed' : 'answered', direction: inbound ? 'INBOUND' : 'OUTBOUND', call_type: 'external',
    duration, is_missed_call: missed, is_recorded: !missed && i % 4 === 0, vmdrop_id: null, vmdrop_filename: null,
    vmdrop_storage_url: null, device_type: 'softphone', created_on: created, is_voicemail: voicemail,
    recording_duration: !missed && i % 4 === 0 ? 6.0 : 0, vmdrop_duration: 0,
    answered_on: missed ? null : created, tariff: null, country: 'US', category_id: null, category_name: null,
  }, 'callLog'));
}
// Calls with the echo test, in and out, answered and missed: a row's call back reaches it.
const echo = contacts.find((c) => c.id === 'contact-echo');
[[true, false], [true, true], [false, false], [false, true]].forEach(([inbound, missed], i) => {
  const created = iso((i + 1) * 17 * MIN);
  const duration = missed ? 0 : 20 + i * 7;
  history.push(shape(callTemplate, {
    id: `echo-call-${i + 1}`, user_call_data_id: `echo-ucd-${i + 1}`, call_id: `echo-call-id-${i + 1}`, user_id: DEMO.userId,
    kestrelio_user_id: DEMO.userId, user_name: `${DEMO.firstName} ${DEMO.lastName}`, user_number: DEMO.number,
    contact_id: echo.id, contact_name: `${echo.firstName} ${echo.lastName}`, contact_number: echo.phoneNumbers[0],
    team_id: null, team_name: null, campaign_id: null, campaign_name: null,
    call_outcome: missed ? 'missed' : 'answered', direction: inbound ? 'INBOUND' : 'OUTBOUND', call_type: 'external',
    // The first one is recorded: its details play the stack's recording and offer its summary.
    duration, is_missed_call: missed, is_recorded: i === 0, vmdrop_id: null, vmdrop_filename: null,
    vmdrop_storage_url: null, device_type: 'softphone', created_on: created, is_voicemail: false,
    recording_duration: i === 0 ? 6.0 : 0, vmdrop_duration: 0, answered_on: missed ? null : created, tariff: null, country: 'US',
    category_id: null, category_name: null,
  }, 'callLog'));
});
const queueTemplate = template.query.queueLogs.items[0];
const queueCalls = [];
for (let i = 0; i < 10; i += 1) {
  const c = contacts[2 + (i * 5) % (contacts.length - 2)];
  const missed = i % 3 === 0;
  const created = iso(i * 7 * HOUR + 40 * MIN);
  const mateFor = teammates[i % teammates.length];
  queueCalls.push(shape(queueTemplate, {
    id: `queue-call-${i + 1}`, interaction_id: `interaction-${i + 1}`, team_id: teams[i % 2].id, team_name: teams[i % 2].name,
    queue_id: `queue-${i % 2 + 1}`, queue_name: i % 2 ? 'Sales line' : 'Support line', queue_number: i % 2 ? '+12125550180' : '+12125550181',
    user_id: missed ? null : DEMO.userId, kestrelio_user_id: missed ? null : DEMO.userId,
    user_name: missed ? null : `${mateFor.firstName} ${mateFor.lastName}`, user_number: missed ? null : mateFor.extension,
    contact_id: c.id, contact_name: `${c.firstName} ${c.lastName}`, contact_number: c.phoneNumbers[0],
    is_missed_call: missed, wait_time: 5 + i * 9, dequeue_time: 5 + i * 9, duration: missed ? 0 : 60 + i * 31,
    is_recorded: false, is_voicemail: missed && i === 3, active_agents: [DEMO.userId, mateFor.id], device_type: 'softphone',
    created_on: created, end_time: created, completed_on: created, recording_duration: 0, vmdrop_duration: 0,
    vm_storage_url: missed && i === 3 ? recordingUrl : null, answered_on: missed ? null : created,
    call_id: `queue-call-id-${i + 1}`, user_call_data_id: `queue-ucd-${i + 1}`, tariff: null, country: 'US',
    category_id: null, category_name: null,
  }, 'queueLog'));
}
const voicemailTemplate = template.query.voicemails.items[0];
const transcripts = [
  'Hi, this is about the delivery scheduled for Thursday. Could you call me back when you have a moment?',
  'Hello, I am calling to confirm the quote you sent last week. Everything looks good on our side.',
  'Good morning, our order number is 4417. The tracking page has not updated since Monday.',
  'Hi Robin, just checking whether the invoice went out. Thanks!',
  'Hello, please call me back about the new pickup address. Talk soon.',
];
const voicemails = transcripts.map((text, i) => {
  const c = contacts[3 + i * 4];
  return shape(voicemailTemplate, {
    id: `voicemail-${i + 1}`, createdAt: iso(i * 9 * HOUR + 20 * MIN), updatedAt: iso(i * 9 * HOUR + 20 * MIN),
    userId: DEMO.userId, customerId: DEMO.customerId, isRead: false, isDeleted: false,
    callerId: c.phoneNumbers[0], callerIdName: `${c.firstName} ${c.lastName}`, number: DEMO.number, numberName: 'Main line',
    emailSent: 0, emailError: 0, accessKey: null, storageId: `voicemail-storage-${i + 1}`, transcribed: true,
    fileSize: 96044, duration: 6, transcribedText: text, contact: c,
    contactMapping: { contactId: c.id, contactName: `${c.firstName} ${c.lastName}` },
  }, 'voicemail');
});

// --- campaigns ----------------------------------------------------------------------
// A dozen campaigns dated around now (drafts, running, stopped, inside and outside their
// dates); "Spring Renewals" runs with calls in progress, answered and failed calls and
// contacts still queued. The simulator answers their pages and calls from this store,
// and start and stop change it (tests/peers/appsync/campaigns.js); the agent account is
// refused both.
const RUNNING_CAMPAIGN = 'demo-campaign-01';
const campaignSpecs = [
  // name, active, draft, start (days from now), end (days from now), agents, contacts
  ['Spring Renewals', true, false, -5, 20, 4, 240],
  ['Harbor Outreach', true, false, -12, 9, 3, 180],
  ['Freight Follow-up', false, false, -3, 14, 2, 95],
  ['Customer Survey Q2', false, false, -1, 30, 5, 410],
  ['Winter Pickup Reminders', false, false, -60, -20, 2, 120],
  ['Late Invoice Calls', true, true, -2, 12, 1, 35],
  ['New Route Announcements', false, true, 3, 40, 0, 0],
  ['Dock Scheduling', false, false, 7, 21, 3, 150],
  ['Webinar Invitations', true, false, -8, 2, 2, 60],
  ['Loyalty Program', false, false, -30, -2, 4, 300],
  ['Lead Qualification', false, true, -4, 25, 0, 75],
  ['Account Reviews', false, false, -6, 6, 2, 88],
];
const campaigns = campaignSpecs.map(([name, active, draft, startDays, endDays, agents, contactCount], i) => ({
  createdAt: iso((40 - startDays) * DAY), updatedAt: null,
  campaignId: `demo-campaign-${String(i + 1).padStart(2, '0')}`, campaignName: name, groupId: `demo-group-${i % 3}`,
  active, ddi: DEMO.number, startDate: iso(-startDays * DAY), endDate: iso(-endDays * DAY), description: null,
  isDeleted: false, isDraft: draft, agentCount: agents, contactCount, priority: i % 4, deletedAt: null,
}));
const campaignCallFor = (c, i, extra) => ({
  callId: `demo-campaign-call-${i}`, contactId: c.id, contactName: `${c.firstName} ${c.lastName}`,
  contactPrimaryNumber: c.phoneNumbers[0], contactGroupId: 'demo-group-0', userId: teammates[i % teammates.length].id,
  userName: `${teammates[i % teammates.length].firstName} ${teammates[i % teammates.length].lastName}`,
  userDefaultOutboundCallerId: DEMO.number, campaignDDI: DEMO.number, phoneType: 'web', eventDateTime: null, ...extra,
});
const liveCampaignCalls = [0, 1].map((i) => campaignCallFor(contacts[2 + i], i + 1, {
  dialledAt: iso((2 + i * 3) * MIN), outcome: 'In Progress', duration: 0, eventDateTime: iso((1 + i * 3) * MIN),
}));
const pastOutcomes = ['Call Answered', 'No Answer', 'Call Answered', 'Time Out', 'Call Answered', 'Agent Unavailable'];
const pastCampaignCalls = [];
for (let i = 0; i < 12; i += 1) {
  const outcome = pastOutcomes[i % pastOutcomes.length];
  pastCampaignCalls.push(campaignCallFor(contacts[5 + i], 10 + i, {
    dialledAt: iso((20 + i * 35) * MIN), outcome, duration: outcome === 'Call Answered' ? 40 + i * 17 : 0,
  }));
}
const upcomingCampaignCalls = [];
for (let i = 0; i < 8; i += 1) {
  const c = contacts[18 + i];
  upcomingCampaignCalls.push({
    contactId: c.id, primaryNumber: c.phoneNumbers[0], groupId: 'demo-group-0', busyRetries: 0, noAnswerRetries: i % 2,
    voicemailRetries: 0, lastAssignedAgentId: null, lastDialled: null, outcome: 'Upcoming', contactName: `${c.firstName} ${c.lastName}`,
  });
}

// --- the seed -----------------------------------------------------------------------
const seed = JSON.parse(JSON.stringify(template));
const q = seed.query;
// Each account gets its own user, by the access token's userId.
q.user = { $by: 'claim:userId', values: { [DEMO.userId]: user, [DEMO2.userId]: agent, [DESK.userId]: desk } };
// The back end's desk phone: a created desk-phone call is pushed in progress, then completed.
seed.deskPhoneCalls = { endAfterMs: 20000 };
q.company = company;
q.contacts = contacts;
// A number only one contact holds has that contact as its default, as a back end answers
// a look-up of the number (the call screens name a caller by it); the number two CRM
// contacts share has none until a user chooses one in the default-contact panel.
const holders = {};
for (const c of contacts) for (const p of c.phones) (holders[p.e164number] = holders[p.e164number] || []).push(c);
for (const list of Object.values(holders)) if (list.length === 1) list[0].defaultContact = true;
// The contact queries and writes are computed from this store (tests/peers/appsync/contacts.js):
// each account sees what its rights allow, pages end with an empty one, and a default
// contact or a call's mapping chosen in the client shows in later answers.
seed.contactStore = {
  contacts,
  entities: ['Contact', 'Lead'],
  users: {
    [DEMO.userId]: { name: `${DEMO.firstName} ${DEMO.lastName}`, role: 'ADMIN', crm: true },
    [DEMO2.userId]: { name: `${DEMO2.firstName} ${DEMO2.lastName}`, role: 'AGENT', crm: false },
    // The desk-phone account sees the CRM's contacts: a dial link to Blake Morrison's
    // number (+12125550121) is placed on the desk phone for that contact.
    [DESK.userId]: { name: `${DESK.firstName} ${DESK.lastName}`, role: 'AGENT', crm: true },
  },
};
seed.campaignStore = {
  campaigns,
  calls: { [RUNNING_CAMPAIGN]: { live: liveCampaignCalls, past: pastCampaignCalls, upcoming: upcomingCampaignCalls } },
  agentUserIds: [DEMO2.userId],
  refusedId: null,
};
// The demo user's SMS conversations (computed by tests/peers/appsync/sms.js): the echo
// test's number, CRM contacts' numbers, plain numbers and a short code, some unread.
const smsLines = ['Can you call me back?', 'Thanks, see you then.', 'The parcel arrived this morning.',
  'Running 10 minutes late', 'Is the quote still valid?', 'Please confirm the delivery window.'];
function smsThread(id, number, who, minutesAgo, unreadCount, name = number) {
  const messages = [{ text: `${DEMO.firstName} ${DEMO.lastName} created the channel._`, minutesAgo: minutesAgo + 600,
    direction: 'OUTBOUND', isRead: true }];
  for (let i = 3; i >= 0; i -= 1) {
    messages.push({ text: smsLines[(id.length + i) % smsLines.length], minutesAgo: minutesAgo + i * 7,
      direction: i % 2 ? 'OUTBOUND' : 'INBOUND', isRead: i >= unreadCount });
  }
  return { id, name, phoneNumber: number, contactId: who ? who.id : null,
    contactName: who ? `${who.firstName} ${who.lastName}` : null, minutesAgo, unreadCount, messages };
}
// One conversation per number: two CRM contacts share one.
const crmContacts = contacts.filter((c, i, all) => c.type === 'CRM'
  && all.findIndex((o) => o.phoneNumbers[0] === c.phoneNumbers[0]) === i);
seed.smsStore = {
  contacts: [],
  threads: [
    // The echo test's number is short: the service names its thread after the contact.
    smsThread('sms-echo', echoNumber, echo, 5, 2, `${echo.firstName} ${echo.lastName}`),
    ...crmContacts.slice(0, 6).map((c, i) => smsThread(`sms-crm-${i + 1}`, c.phoneNumbers[0], c, 60 + i * 240, i % 3 === 0 ? 3 : 0)),
    ...[0, 1, 2, 3, 4].map((i) => smsThread(`sms-number-${i + 1}`, `+1646555${String(4100 + i)}`, null, 90 + i * 600,
      i === 1 ? 12 : 0)),
    smsThread('sms-short-code', '72345', null, 45, 1),
  ],
};
// The caller-ID line's list: the demo user's own number.
q.usersPhoneNumbers = [shape(q.usersPhoneNumbers[0], { id: DEMO.userId, phoneNumbers: [own] }, 'usersPhoneNumbers')];
q.callLogs = shape(q.callLogs, { items: history, csvData: null, totalCount: history.length, errors: [] }, 'callLogs');
q.queueLogs = shape(q.queueLogs, { items: queueCalls, csvData: null, totalCount: queueCalls.length, errors: [] }, 'queueLogs');
q.voicemails = shape(q.voicemails, { items: voicemails, page: { count: voicemails.length, nextId: null }, unread: voicemails.length }, 'voicemails');
q.getUnreadVoicemailCount = { count: voicemails.length };
// The live feed: teammates' calls waiting and in progress (an inbound and an outbound
// call, an internal one and a queue call), with the times of the live-calls report
// ("YYYY-MM-DD HH:MM:SS" and the answer with microseconds).
const liveTemplate = template.query.liveCalls.items[0];
const reportTime = (msAgo) => new Date(now - msAgo).toISOString().replace('T', ' ').slice(0, 19);
const liveUser = (t) => shape(liveTemplate.user, {
  id: t.id, customerId: DEMO.customerId, firstName: t.firstName, lastName: t.lastName, role: t.role, extension: t.extension,
}, 'liveCalls.user');
function liveCall(id, mate, status, direction, callType, extra = {}) {
  return shape(liveTemplate, {
    id: `live-${id}`, callId: `live-call-${id}`, userId: mate.id, status, direction, callType, duration: null,
    recorded: false, createdAt: reportTime(extra.waitedMs || 2 * MIN),
    answeredAt: status === 'IN_PROGRESS' ? `${reportTime(extra.talkedMs || 90 * 1000)}.000000` : null,
    user: liveUser(mate), caller: extra.caller || null, callee: extra.callee || null,
    callerPhoneNumber: extra.callerPhoneNumber || null, callerName: extra.callerName || null,
    calleePhoneNumber: extra.calleePhoneNumber || null, calleeName: extra.calleeName || null,
    interactionId: extra.interactionId || null, queueName: extra.queueName || null, queueNumber: extra.queueNumber || null,
    teamId: teams[0].id, teamName: teams[0].name, phoneType: null, deviceType: 'softphone', contactMapping: null,
  }, 'liveCalls');
}
const liveCalls = [
  liveCall('1', teammates[0], 'IN_PROGRESS', 'INBOUND', 'external', {
    callerPhoneNumber: '+16465550142', callerName: 'Northwind Traders', calleePhoneNumber: teammates[0].extension,
    talkedMs: 3 * MIN + 12 * 1000 }),
  liveCall('2', teammates[1], 'PENDING', 'OUTBOUND', 'external', {
    callerPhoneNumber: DEMO.number, calleePhoneNumber: '+16465550177', calleeName: 'Contoso Ltd', waitedMs: 25 * 1000 }),
  liveCall('3', teammates[4], 'IN_PROGRESS', 'OUTBOUND', 'internal', {
    caller: liveUser(teammates[4]), callee: liveUser(teammates[5]), talkedMs: 40 * 1000 }),
  liveCall('4', teammates[6], 'IN_PROGRESS', 'INBOUND', 'internal', {
    caller: liveUser(teammates[2]), callee: liveUser(teammates[6]), interactionId: 'live-queue-1',
    queueName: 'Support line', queueNumber: '300', talkedMs: 70 * 1000 }),
];
q.liveCalls = shape(q.liveCalls, { items: liveCalls, totalCount: liveCalls.length }, 'liveCalls');
// Monitor, whisper and barge are answered as done (the leg itself is rung by the
// simulator's mwb_legs.js and ended by stopMWB).
for (const field of ['modifyMWB', 'stopMWB']) {
  seed.mutation[field] = shape(seed.mutation[field], { success: true, errors: [], value: 'ok' }, field);
}
// The teammate list, or with a search the colleagues whose extension or number (without
// its "+") is that text, as the back end filters them.
const bySearch = {};
for (const t of listed) {
  for (const key of new Set([t.extension, ...t.phoneNumbers.map((n) => n.number.replace(/^\+/, ''))])) {
    bySearch[key] = { items: [...(bySearch[key] ? bySearch[key].items : []), t], totalCount: 0 };
    bySearch[key].totalCount = bySearch[key].items.length;
  }
}
q.usersList = { $by: 'filter.search', values: { $absent: { items: listed, totalCount: listed.length }, ...bySearch,
  '*': { items: [], totalCount: 0 } } };
q.userPresenceStatus = presences;
q.teams = { data: teams, totalCount: teams.length };
q.getCallRecordingUrl = { url: recordingUrl };
// The back end's record of a call in progress (the default-contact panel maps it to a contact).
// A call the platform places for the user rings in with its id ("demo-platform-call") in
// the INVITE; its record carries that id. Any other call reads as the live call.
const callRecordTemplate = q.myCallBySipOrOrvixCallId;
q.myCallBySipOrOrvixCallId = { $by: 'input.orvixCallId', values: {
  'demo-platform-call': shape(callRecordTemplate, {
    id: 'cdr-demo-platform-call', callId: 'demo-platform-call', sipCallId: null, direction: 'OUTBOUND',
  }, 'myCallBySipOrOrvixCallId'),
  '*': shape(callRecordTemplate, {
    id: 'cdr-live-call', callId: 'live-call', sipCallId: null, direction: 'OUTBOUND',
  }, 'myCallBySipOrOrvixCallId'),
} };
q.queueVoicemails = shape(q.queueVoicemails, {
  interactionId: 'interaction-4', queueId: 'queue-2', queueName: 'Sales line',
  voicemailData: { voicemailMessageId: 'queue-voicemail-1', storageId: 'queue-voicemail-storage-1', vmRecordingUrl: recordingUrl,
    vmRecordingDuration: 6.0, transcriptionTrackingId: null,
    // The transcription as the back end keeps it: a JSON list of paragraphs.
    transcriptions: JSON.stringify([{ start: 0, end: 6, speaker: 0, num_words: transcripts[2].split(' ').length,
      sentences: [{ start: 0, end: 6, text: transcripts[2] }] }]) },
}, 'queueVoicemails');
// --- call details: the recorded echo call's AI summary, transcription and note ----------
// Its summary is still being prepared at the first request and complete from the next on
// ("$sequence": one answer per request, the last one repeated); other calls have none.
const echoParagraphs = [
  { start: 0.4, end: 3.1, speaker: 0, num_words: 7, sentences: [{ start: 0.4, end: 3.1, text: 'Hello, this is the echo test.' }] },
  { start: 3.6, end: 6.0, speaker: 1, num_words: 6, sentences: [{ start: 3.6, end: 6.0, text: 'Your voice comes back to you.' }] },
];
const summaryOf = (overrides) => shape(template.query.callSummary, {
  teamId: null, contactId: echo.id, contact: { firstName: echo.firstName, lastName: echo.lastName },
  agent: { firstName: DEMO.firstName, lastName: DEMO.lastName }, kestrelioUserId: DEMO.userId, orvixUserId: null,
  callId: 'echo-call-id-1', direction: 'INBOUND', localCallerIdNumber: DEMO.number,
  remoteCallerIdNumber: echo.phoneNumbers[0], recordingId: 'recording-echo-1', duration: 20, createdBy: null,
  trackingId: null, transcript: null, ...overrides,
}, 'callSummary');
const echoSummary = summaryOf({
  id: 'summary-echo-1', status: 'COMPLETED', createdAt: iso(17 * MIN),
  summary: 'Robin called the echo test to check the line. The audio came back clearly on both sides.',
  paragraphs: JSON.stringify(echoParagraphs),
});
const pendingSummary = summaryOf({ id: 'summary-echo-1', status: 'PENDING', createdAt: iso(17 * MIN), summary: null, paragraphs: null });
const noSummary = summaryOf({ id: 'summary-none', status: 'COMPLETED', createdAt: iso(DAY), summary: null, paragraphs: null });
const echoSummaries = { $sequence: [pendingSummary, echoSummary] };
q.callSummary = { $by: 'id', values: { 'echo-call-1': echoSummaries, 'echo-ucd-1': echoSummaries, '*': noSummary } };
// The earlier summaries of calls with the echo test, newest first.
const earlierSummary = summaryOf({
  id: 'summary-echo-0', status: 'COMPLETED', createdAt: iso(3 * DAY), callId: 'echo-call-id-0',
  summary: 'First test of the new headset; the echo was faint and the volume was raised.', paragraphs: null,
});
q.callSummaryList = shape(template.query.callSummaryList, { data: [{ ...echoSummary, paragraphs: null }, earlierSummary] },
  'callSummaryList');
seed.mutation.transcribe = shape(seed.mutation.transcribe, {
  success: true, errors: [], value: { cid: 'echo-call-id-1', message: null, data: null, paragraphs: echoParagraphs },
}, 'transcribe');
// The recorded echo call carries a note filed under a category; other calls keep the
// template's answer.
q.findNoteBySessionId = { $by: 'sessionId', values: {
  'echo-call-id-1': shape(template.query.findNoteBySessionId, {
    sessionId: 'echo-call-id-1', callCategory: 'Support', kestrelioUser: DEMO.userId, contactId: echo.id,
    notes: 'Checked the line with the echo test.\nThe audio came back clearly.\nNo follow-up needed.',
    participantPhoneNumber: echo.phoneNumbers[0], subject: 'Call Note', callCategoryExternalId: 'category-ext-2',
    callCategoryEntity: null, interactionType: 'CallNotes', createdDateTime: iso(15 * MIN),
  }, 'findNoteBySessionId'),
  '*': template.query.findNoteBySessionId,
} };
seed.mutation.generateVoicemailLink = shape(seed.mutation.generateVoicemailLink, {
  value: { id: 'voicemail-link', url: recordingUrl, expiresAt: iso(-HOUR) },
}, 'generateVoicemailLink');
// Marking a voicemail read succeeds: the template's answer carries a sample error.
seed.mutation.updateVoicemail = shape(seed.mutation.updateVoicemail, { success: true, errors: [] }, 'updateVoicemail');

// --- notes, call categories and recording ----------------------------------------------
// The categories a call can be filed under, and the company's CRM connector (not Vincere).
// The CRM's entity types offered by "Add contact in CRM", each with its create page.
q.getCrmSettings = shape(q.getCrmSettings, { entities: [
  { name: 'Contact', url: 'https://crm.example.com/contact/new' },
  { name: 'Lead', url: 'https://crm.example.com/lead/new' },
  { name: 'Candidate', url: 'https://crm.example.com/candidate/new' },
] }, 'getCrmSettings');
q.categories = ['Sales enquiry', 'Support', 'Billing', 'Follow-up'].map((name, i) => shape(template.query.categories[0], {
  id: `category-${i + 1}`, name, createdBy: null, createdAt: iso(30 * DAY), externalId: `category-ext-${i + 1}`,
  entity: null, clientConnectorId: null, type: null,
}, 'categories'));
q.clientConnector = [shape(template.query.clientConnector[0], {
  customerId: DEMO.customerId, id: 'connector-demo', integrationConnectorId: 'connector-demo-crm',
  clientConfiguration: { features: [], integrationName: 'Demo CRM', enabled: true },
}, 'clientConnector')];
// The note, its category and the recording requests succeed (the template's answers carry
// a sample error, which makes a result unsuccessful).
for (const field of ['createNote', 'createCallCategory', 'createQueueCategory']) {
  seed.mutation[field] = shape(seed.mutation[field], { success: true, errors: [] }, field);
}
for (const [field, flag] of [['startCallRecording', 'start'], ['pauseCallRecording', 'pause'], ['resumeCallRecording', 'resume']]) {
  seed.mutation[field] = shape(seed.mutation[field], {
    success: true, errors: [],
    value: { recordingId: 'recording-live-call', callId: 'live-call', sipCallId: null,
      stop: false, start: flag === 'start', pause: flag === 'pause', resume: flag === 'resume' },
  }, field);
}

// --- the voicemail greeting: the demo user's spoken greeting plays the shared recording;
// a new one spoken or uploaded is written into the user (tests/peers/appsync/voicemail_greetings.js).
// With the media upload service built, the back end's speech is real: the service's
// program speaks each text into an MP3 in the recordings' folder (the demo greeting too,
// below).
const speakTool = process.env.KQ_STACK_SPEAK_TOOL || '';
seed.greetingStore = {
  soundFiles: { [DEMO.userId]: [{ id: 'demo-greeting', storageUrl: speakTool ? `${mediaUrl}/greetings/demo-greeting.mp3` : recordingUrl }] },
  mediaBase: `${mediaUrl}/`,
  speakTool,
  mediaFolder: path.join(runDir, 'media'),
};

// --- voicemail drops: two of the demo user's own and one shared with Support -----------
// Answered by the test server's drop store (tests/peers/appsync/voicemail_drops.js): the
// in-call sheet lists them and playVoicemailDrop accepts them for the live call.
seed.voicemailDropStore = {
  teams,
  storageBase: 'https://127.0.0.1/voicemail-drops/',
  drops: [
    { fileName: 'Sorry I missed you', vdRefKey: 'demo-drop-1', teamId: [], accountId: DEMO.customerId, createdOn: iso(3 * DAY),
      createdBy: `${DEMO.firstName} ${DEMO.lastName}`, userId: DEMO.userId, length: 9, campaignIdList: [],
      extension: { type: 'tts', data: 'Sorry I missed you, I will call you back shortly.' } },
    { fileName: 'Back after lunch', vdRefKey: 'demo-drop-2', teamId: [], accountId: DEMO.customerId, createdOn: iso(2 * DAY),
      createdBy: `${DEMO.firstName} ${DEMO.lastName}`, userId: DEMO.userId, length: 14.5, campaignIdList: [],
      extension: { type: 's3url', data: null } },
    { fileName: 'Support is closed', vdRefKey: 'demo-drop-shared', teamId: ['team-support'], accountId: DEMO.customerId,
      createdOn: iso(DAY), createdBy: 'Support lead', userId: 'support-lead', length: 21, campaignIdList: [],
      extension: { type: 'upload', data: null } },
  ],
};

// --- emergency locations: the company's office, and places the address search finds -------
// Answered by the test server's location store (tests/peers/appsync/locations.js). The
// office is the account's, so the demo user has no location of its own yet and its one
// number is free for a new one; "Broadway" and "Main St" find places in New York.
const demoLocation = (id, type, name, e911Number, addressData) => ({ id, accountId: DEMO.customerId, type, name,
  vendor: null, vendorsId: null, e911Number, addressData, isActive: true, isE911: true, ipGroupId: null });
const demoPlace = (label, number, street, city, region, county, postal) => ({ Label: label, SubRegion: county,
  Region: region, Country: 'USA', PostalCode: postal, AddressNumber: number, Municipality: city, Street: street,
  Categories: ['AddressType'], SubMunicipality: null });
seed.locationStore = {
  accountId: DEMO.customerId,
  locations: [
    demoLocation('loc-demo-office', 'ACCOUNT', 'Head office', '+12125550199',
      { address1: '350 5th Ave', address2: 'Floor 21', city: 'New York', state: 'NY', country: 'US', postalCode: '10118' }),
  ],
  suggestions: [
    { Text: '1600 Broadway, New York, NY 10019, United States', PlaceId: 'demo-place-broadway' },
    { Text: '200 Main St, Brooklyn, NY 11201, United States', PlaceId: 'demo-place-main' },
    { Text: '10 Main St, Albany, NY 12207, United States', PlaceId: 'demo-place-albany' },
  ],
  places: {
    'demo-place-broadway': demoPlace('1600 Broadway, New York, NY 10019, United States', '1600', 'Broadway', 'New York',
      'New York', 'New York County', '10019'),
    'demo-place-main': demoPlace('200 Main St, Brooklyn, NY 11201, United States', '200', 'Main St', 'Brooklyn',
      'New York', 'Kings County', '11201'),
    'demo-place-albany': demoPlace('10 Main St, Albany, NY 12207, United States', '10', 'Main St', 'Albany',
      'New York', 'Albany County', '12207'),
  },
};

// --- the recording: a short chime, 16-bit mono PCM at 8 kHz --------------------------
// A 96 by 96 PNG: a round head and shoulders on a warm ground.
function portrait() {
  const size = 96;
  const raw = Buffer.alloc((size * 3 + 1) * size);
  for (let y = 0; y < size; ++y) {
    raw[y * (size * 3 + 1)] = 0;  // no filter
    for (let x = 0; x < size; ++x) {
      const head = (x - 48) ** 2 + (y - 36) ** 2 < 18 ** 2;
      const body = (x - 48) ** 2 / 34 ** 2 + (y - 96) ** 2 / 34 ** 2 < 1;
      const rgb = head || body ? [0x5b, 0x3a, 0x29] : [0xf4, 0xb4, 0x7a];
      rgb.forEach((v, i) => { raw[y * (size * 3 + 1) + 1 + x * 3 + i] = v; });
    }
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bit depth
  header[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', require('zlib').deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function chime() {
  const rate = 8000;
  const notes = [[523.25, 0.5], [659.25, 0.5], [783.99, 0.5], [1046.5, 1.0], [0, 0.5], [783.99, 0.5], [1046.5, 1.5], [0, 1.0]];
  const total = notes.reduce((s, [, d]) => s + Math.round(d * rate), 0);
  const pcm = Buffer.alloc(total * 2);
  let o = 0;
  for (const [f, d] of notes) {
    const n = Math.round(d * rate);
    for (let i = 0; i < n; i += 1) {
      const envelope = Math.min(1, i / 200) * Math.min(1, (n - i) / 400);
      const v = f ? Math.sin((2 * Math.PI * f * i) / rate) * 0.35 * envelope : 0;
      pcm.writeInt16LE(Math.round(v * 32767), o);
      o += 2;
    }
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0); header.writeUInt32LE(36 + pcm.length, 4); header.write('WAVE', 8);
  header.write('fmt ', 12); header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24); header.writeUInt32LE(rate * 2, 28); header.writeUInt16LE(2, 32); header.writeUInt16LE(16, 34);
  header.write('data', 36); header.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([header, pcm]);
}

// --- the provider's account and keys -------------------------------------------------
function keys() {
  if (fs.existsSync(keysPath)) return JSON.parse(fs.readFileSync(keysPath, 'utf8'));
  const { privateKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
  const jwk = { ...privateKey.export({ format: 'jwk' }), use: 'sig', alg: 'RS256', kid: crypto.randomBytes(8).toString('hex') };
  const made = { jwks: { keys: [jwk] }, cookieKeys: [crypto.randomBytes(32).toString('hex')] };
  fs.writeFileSync(keysPath, JSON.stringify(made), { mode: 0o600 });
  return made;
}

function hash(password) {
  const salt = crypto.randomBytes(16);
  return `scrypt:${salt.toString('hex')}:${crypto.scryptSync(password, salt, 32).toString('hex')}`;
}

const write = (name, data) => fs.writeFileSync(path.join(runDir, name), data, { mode: 0o600 });
write('seed.json', JSON.stringify(seed));
const { jwks, cookieKeys } = keys();
write('accounts.json', JSON.stringify({
  accounts: {
    [DEMO.login]: { password: hash(demoPassword), userId: DEMO.userId, customerId: DEMO.customerId,
      name: `${DEMO.firstName} ${DEMO.lastName}`, email: DEMO.email },
    [DEMO2.login]: { password: hash(demoPassword), userId: DEMO2.userId, customerId: DEMO.customerId,
      name: `${DEMO2.firstName} ${DEMO2.lastName}`, email: DEMO2.email },
    [DESK.login]: { password: hash(demoPassword), userId: DESK.userId, customerId: DEMO.customerId,
      name: `${DESK.firstName} ${DESK.lastName}`, email: DESK.email },
  },
  jwks, cookieKeys,
}));
fs.mkdirSync(path.join(runDir, 'media'), { recursive: true, mode: 0o700 });
fs.writeFileSync(path.join(runDir, 'media', 'voicemail.wav'), chime(), { mode: 0o644 });
if (speakTool) {
  fs.mkdirSync(path.join(runDir, 'media', 'greetings'), { recursive: true, mode: 0o700 });
  require('child_process').execFileSync(speakTool,
    [`--speak=${demoGreetingText}`, `--out=${path.join(runDir, 'media', 'greetings', 'demo-greeting.mp3')}`]);
}
fs.mkdirSync(path.join(runDir, 'media', 'pictures'), { recursive: true, mode: 0o700 });
fs.writeFileSync(path.join(runDir, 'media', 'pictures', 'echo-colleague.png'), portrait(), { mode: 0o644 });
fs.writeFileSync(path.join(runDir, 'media', 'pictures', 'not-an-image.png'), 'this is not a picture\n', { mode: 0o644 });
