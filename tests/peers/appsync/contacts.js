'use strict';
// The contacts of the GraphQL test server as a back end keeps them: the answers of the
// contact queries are computed from a store, and the writes change it, so a later read
// shows them. Who asks comes from the request's access token (its userId and customerId
// claims); what that user may see and change comes from the store's users:
//   { contacts: [contact records as the Contact type spells them],
//     entities: ["Contact", "Lead", ...],          the CRM entity names
//     users: { <userId>: { name, role: "ADMIN" | "SUPERVISOR" | "AGENT", crm: true | false } } }
// Rules: a user sees the contacts of the token's customer only; CRM contacts (type "CRM")
// only with CRM access; a "Private" contact only when they created it; "Shared" ones
// always. A service-kept contact ("Private" or "Shared") is changed or deleted by its
// creator or an administrator; CRM contacts are not written here. A token whose user the
// store does not know is refused. Texts match literally (no patterns), names and
// companies in any case, numbers by their digits.
const crypto = require('crypto');

const SERVICE_KEPT = ['Private', 'Shared'];
const CONTACT_FIELDS = ['id', 'firstName', 'customerId', 'lastName', 'entity', 'phones', 'updatedOn', 'countryCode', 'type',
  'createdByUserId', 'updatedByUserId', 'createdOn', 'externalContactId', 'department', 'address', 'company', 'companyName',
  'instanceId', 'clientConnectorId', 'deeplinkUrl', 'owner', 'createdByUserName', 'updatedByUserName', 'teamId',
  'lastSyncDate', 'title', 'emailAddress'];
const HANDLED = ['contactsWithFilter', 'contactsByPhoneNumber', 'getContactEntities', 'contactMapByIds', 'contact',
  'setDefaultContact', 'saveContactMapping', 'nonCrmUpsertContact', 'nonCrmUpdateContact', 'nonCrmBulkImportContact',
  'nonCrmDeleteContact'];

const clone = (v) => JSON.parse(JSON.stringify(v));
const text = (v) => (typeof v === 'string' ? v : '');
const folded = (v) => text(v).trim().toLowerCase();
const digits = (v) => text(v).replace(/[^0-9]/g, '');

function claims(headers) {
  const token = (headers || {})['x-access-token'] || '';
  try {
    return JSON.parse(Buffer.from(token.split('.')[1] || '', 'base64url').toString('utf8'));
  } catch (e) {
    return {};
  }
}

// The E.164 form of a number as the service keeps it: "+" and its digits.
function e164(number) {
  const d = digits(number);
  return d ? `+${d}` : '';
}

function numbersOf(contact) {
  const out = [];
  for (const p of contact.phones || []) {
    if (!p) continue;
    const n = e164(p.e164number || p.number);
    if (n && !out.includes(n)) out.push(n);
  }
  for (const n of contact.phoneNumbers || []) {
    const e = e164(n);
    if (e && !out.includes(e)) out.push(e);
  }
  return out;
}

class ContactStore {
  constructor({ contacts = [], entities = [], users = {} } = {}) {
    this.contacts = clone(contacts);
    this.entities = clone(entities);
    this.users = clone(users);
    this.defaults = {};  // customer|E.164 -> { contactId, userId, name }
    this.mappings = {};  // call record id -> contact id
    for (const c of this.contacts) {
      if (c.defaultContact) {
        for (const n of numbersOf(c)) this.defaults[`${c.customerId}|${n}`] = { contactId: c.id, userId: c.defaultSetByUserId, name: c.defaultSetByFullName };
      }
    }
  }

  handles(field) { return HANDLED.includes(field); }

  answer(field, args, headers) {
    const who = claims(headers);
    const user = Object.hasOwn(this.users, who.userId || '') ? this.users[who.userId] : null;
    if (!user) return { error: 'FORBIDDEN: the token names no user of this back end' };
    const caller = { id: who.userId, customerId: who.customerId, ...user };
    return this[field](args || {}, caller);
  }

  // ---- rules -------------------------------------------------------------------------

  sees(caller, c) {
    if (c.customerId && caller.customerId && c.customerId !== caller.customerId) return false;
    if (c.type === 'Private') return c.createdByUserId === caller.id;
    if (c.type === 'Shared') return true;
    return caller.crm === true;
  }

  mayChange(caller, c) {
    return SERVICE_KEPT.includes(c.type) && this.sees(caller, c) && (c.createdByUserId === caller.id || caller.role === 'ADMIN');
  }

  visible(caller) { return this.contacts.filter((c) => this.sees(caller, c)); }

  // ---- reads -------------------------------------------------------------------------

  row(c) {
    const out = {};
    for (const k of CONTACT_FIELDS) out[k] = c[k] === undefined ? null : clone(c[k]);
    return out;
  }

  fullContact(c) {
    const key = (n) => this.defaults[`${c.customerId}|${n}`];
    const chosen = numbersOf(c).map(key).find((d) => d && d.contactId === c.id);
    return {
      ...this.row(c),
      defaultContact: Boolean(chosen),
      phoneNumbers: (c.phoneNumbers && c.phoneNumbers.length) ? clone(c.phoneNumbers) : numbersOf(c),
      emails: clone(c.emails || []),
      defaultSetByUserId: chosen ? chosen.userId : null,
      defaultSetByFullName: chosen ? chosen.name : null,
      updatedAt: c.updatedAt || c.updatedOn || new Date(0).toISOString(),
      isInContactGroup: c.isInContactGroup === undefined ? null : c.isInContactGroup,
      lastSyncDate: null,
    };
  }

  matchesText(c, q) {
    if (!q) return true;
    const t = q.trim().toLowerCase();
    const names = [c.firstName, c.lastName, `${text(c.firstName)} ${text(c.lastName)}`, c.companyName, c.company];
    if (names.some((n) => folded(n).includes(t))) return true;
    const d = digits(q);
    return d.length > 0 && d === q.replace(/[\s()+-]/g, '') && numbersOf(c).some((n) => n.includes(d));
  }

  contactsWithFilter({ text: q, limit, offset, filters }, caller) {
    const f = filters || {};
    const list = (v) => (Array.isArray(v) ? v.filter((x) => x !== null && x !== undefined) : []);
    const types = list(f.types);
    const entities = list(f.entities);
    const creators = list(f.createdByUserIds);
    const teams = list(f.teamIdList);
    const dates = f.dateFilters;
    const matched = this.visible(caller).filter((c) => {
      if (types.length && !types.includes(c.type)) return false;
      if (entities.length && !entities.includes(c.entity)) return false;
      // The client sends the chosen users as creators and as teams: either one names a contact's owner.
      if ((creators.length || teams.length) && !creators.includes(c.createdByUserId) && !teams.includes(c.teamId)) return false;
      if (dates) {
        const created = Date.parse(c.createdOn || '') >= Date.parse(dates.createdOnFromUtc);
        const updated = Date.parse(c.updatedOn || '') >= Date.parse(dates.updatedFromUtc);
        if (!created && !updated) return false;
      }
      return this.matchesText(c, q);
    });
    const from = Math.max(0, offset || 0);
    const to = limit === null || limit === undefined ? undefined : from + Math.max(0, limit);
    return { data: { total: matched.length, contacts: matched.slice(from, to).map((c) => this.row(c)) } };
  }

  // A number as the client sends it: its international form, or the national form or
  // digits of a contact's number as typed. `first` limits the answer; 0 (what the call
  // screens' look-ups send) or none gives every match.
  contactsByPhoneNumber({ phoneNumber, first }, caller) {
    const wanted = e164(phoneNumber);
    const typed = digits(phoneNumber);
    const holds = (c) => numbersOf(c).includes(wanted) || (c.phones || []).some((p) => p &&
      [p.number, p.e164number, p.nationalNumber, p.strippedNumber].some((n) => digits(n) === typed));
    const found = this.visible(caller).filter((c) => wanted && holds(c));
    const n = !first ? found.length : Math.max(0, first);
    return { data: found.slice(0, n).map((c) => this.fullContact(c)) };
  }

  contact({ id }, caller) {
    const c = this.contacts.find((x) => x.id === id && this.sees(caller, x));
    return { data: c ? this.fullContact(c) : null };
  }

  getContactEntities(args, caller) {
    return { data: { entities: caller.crm ? clone(this.entities) : [] } };
  }

  contactMapByIds({ ids }, caller) {
    const out = [];
    for (const id of ids || []) {
      const contactId = this.mappings[id];
      const c = this.contacts.find((x) => x.id === contactId && this.sees(caller, x));
      if (c) out.push({ id, type: 'CALL', contacts: [{ contactId: c.id, contactName: `${text(c.firstName)} ${text(c.lastName)}`.trim() }] });
    }
    return { data: out };
  }

  // ---- writes ------------------------------------------------------------------------

  setDefaultContact({ input }, caller) {
    const number = e164(input.phoneNumber);
    const c = this.contacts.find((x) => x.id === input.id && this.sees(caller, x));
    if (!c || !number || !numbersOf(c).includes(number)) return { data: { success: false } };
    this.defaults[`${c.customerId}|${number}`] = { contactId: c.id, userId: caller.id, name: caller.name || null };
    return { data: { success: true } };
  }

  saveContactMapping({ input }, caller) {
    const c = this.contacts.find((x) => x.id === input.contactId && this.sees(caller, x));
    if (!c || !input.callId) return { data: { success: false } };
    this.mappings[input.callId] = c.id;
    return { data: { success: true } };
  }

  validate(input) {
    const messages = [];
    if (!text(input.firstName).trim() && !text(input.lastName).trim()) messages.push('First name or last name is required');
    if (input.type !== undefined && input.type !== null && !SERVICE_KEPT.includes(input.type)) messages.push('Type must be Private or Shared');
    for (const p of input.phones || []) {
      if (p && !digits(p.number)) messages.push('Phone number is invalid');
    }
    if (input.emailAddress && !/^[^@\s]+@[^@\s]+$/.test(input.emailAddress)) messages.push('Email address is invalid');
    return messages;
  }

  // Exact: the same names and a shared number; partial: the same names or a shared number.
  // `index` (from duplicateIndex) narrows the scan to contacts sharing the name or a
  // number: a bulk write of thousands would otherwise scan every contact for each one.
  duplicates(candidate, caller, exceptId, index) {
    const name = `${folded(candidate.firstName)} ${folded(candidate.lastName)}`;
    const numbers = numbersOf(candidate);
    const exact = [];
    const partial = [];
    let pool = null;
    if (index) {
      const found = new Set(index.byName.get(name) || []);
      for (const n of numbers) for (const c of index.byNumber.get(n) || []) found.add(c);
      pool = [...found].sort((a, b) => index.order.get(a) - index.order.get(b));
    }
    for (const c of pool || this.visible(caller)) {
      if (c.id === exceptId || !SERVICE_KEPT.includes(c.type)) continue;
      const sameName = `${folded(c.firstName)} ${folded(c.lastName)}` === name;
      const sameNumber = numbersOf(c).some((n) => numbers.includes(n));
      if (sameName && sameNumber) exact.push(this.row(c));
      else if (sameName || sameNumber) partial.push(this.row(c));
    }
    return { exact, partial };
  }

  duplicateIndex(caller) {
    const index = { byName: new Map(), byNumber: new Map(), order: new Map() };
    for (const c of this.visible(caller)) this.indexed(index, c);
    return index;
  }

  indexed(index, c) {
    if (!SERVICE_KEPT.includes(c.type)) return;
    index.order.set(c, index.order.size);
    const add = (map, key) => (map.get(key) || map.set(key, []).get(key)).push(c);
    add(index.byName, `${folded(c.firstName)} ${folded(c.lastName)}`);
    for (const n of numbersOf(c)) add(index.byNumber, n);
  }

  phonesOf(input) {
    return (input.phones || []).filter(Boolean).map((p) => ({
      name: p.name === undefined ? null : p.name,
      number: p.number,
      strippedNumber: digits(p.number),
      e164number: p.e164number || e164(p.number),
      nationalNumber: p.nationalNumber === undefined ? null : p.nationalNumber,
      dialCountryCode: p.dialCountryCode === undefined || p.dialCountryCode === null ? null : Number(p.dialCountryCode) || null,
    }));
  }

  write(inputs, allowPartial, caller, update) {
    const value = { successIds: [], failedIds: [], exactDuplicateContacts: [], partialDuplicateContacts: [], validationErrors: [] };
    const now = new Date().toISOString();
    let index = null;  // built on the first create, kept up to date with the ones made here
    inputs.forEach((input, position) => {
      const existing = update ? this.contacts.find((c) => c.id === input.id) : null;
      const candidate = { ...(existing || {}), ...input, phones: input.phones ? this.phonesOf(input) : (existing || {}).phones };
      const shown = this.row({ ...candidate, customerId: caller.customerId });
      if (update && (!existing || !this.sees(caller, existing))) {
        value.failedIds.push({ contact: shown, error: 'Contact not found' });
        return;
      }
      if (update && !this.mayChange(caller, existing)) {
        value.failedIds.push({ contact: shown, error: 'You may not change this contact' });
        return;
      }
      const messages = this.validate(candidate);
      if (messages.length) {
        value.validationErrors.push({ indexOfContact: position, messages, contact: shown });
        return;
      }
      if (!update && !index) index = this.duplicateIndex(caller);
      const found = this.duplicates(candidate, caller, update ? existing.id : null, update ? null : index);
      if (found.exact.length) {
        value.exactDuplicateContacts.push({ contacts: found.exact });
        return;
      }
      if (found.partial.length && !allowPartial) {
        value.partialDuplicateContacts.push({ contacts: found.partial });
        return;
      }
      if (update) {
        Object.assign(existing, candidate, { updatedOn: now, updatedAt: now, updatedByUserId: caller.id, updatedByUserName: caller.name || null });
        value.successIds.push(existing.id);
      } else {
        const id = `local-${crypto.randomUUID()}`;
        const made = {
          ...candidate, id, type: candidate.type || 'Private', entity: candidate.entity || 'Local', customerId: caller.customerId,
          createdByUserId: caller.id, createdByUserName: caller.name || null, updatedByUserId: caller.id,
          updatedByUserName: caller.name || null, createdOn: now, updatedOn: now, updatedAt: now,
        };
        this.contacts.push(made);
        if (index && this.sees(caller, made)) this.indexed(index, made);
        value.successIds.push(id);
      }
    });
    return { data: { success: true, errors: [], value } };
  }

  nonCrmUpsertContact({ input }, caller) { return this.write(input.contacts || [], input.allowPartialMatchContact === true, caller, false); }

  nonCrmUpdateContact({ input }, caller) { return this.write(input.contacts || [], input.allowPartialMatchContact === true, caller, true); }

  nonCrmBulkImportContact({ input }, caller) { return this.write(input.contacts || [], false, caller, false); }

  nonCrmDeleteContact({ input }, caller) {
    const c = this.contacts.find((x) => x.id === input.id && this.sees(caller, x));
    const refuse = (code, message, details) => ({ data: { success: false, errors: [{ code, message, details, field: 'id', section: null, title: null }] } });
    if (!c) return refuse('NOT_FOUND', 'Contact not found', 'No contact has this id');
    if (!this.mayChange(caller, c)) return refuse('BAD_REQUEST', 'Not allowed', 'Only its creator or an administrator may delete this contact');
    this.contacts = this.contacts.filter((x) => x !== c);
    return { data: { success: true, errors: [] } };
  }
}

module.exports = { ContactStore };
