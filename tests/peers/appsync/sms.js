'use strict';
// The SMS conversations of the GraphQL test server: threads, their messages and the
// contacts they are mapped to, answered by computation over a seed, and changed by the
// SMS mutations (a sent message joins its thread, read marks and deletions stay).
//
// The seed (the server seed's "smsStore", or the default below when it has none):
//   {"threads": [{"id", "name", "phoneNumber", "contactId", "contactName", "minutesAgo",
//                 "unreadCount", "messages": [{"text", "minutesAgo", "direction", "isRead"}]}],
//    "contacts": [{"id", "firstName", "lastName", "companyName", "emails", "phoneNumbers",
//                  "deeplinkUrl", "entity"}]}
// Times are minutes before the server started. The default seed holds 250 threads: one
// of 340 messages over five days with unread ones and its "created the channel._" line,
// numbers short enough to be filtered ("12345") and just long enough not to be
// ("123456", "+44 20"), a sender named by letters, and threads mapped to contacts.

const FIELDS = ['threadMessages', 'listThreads', 'findthreadDetailsByNumber', 'channelSearch', 'createChannelMessage',
  'sendChannelMessage', 'updateReadStatus', 'updateUnreadCount', 'deleteThread', 'deleteMessages'];

const NAMES = [['Avery', 'Hughes'], ['Carmen', 'Ortiz'], ['Dmitri', 'Volkov'], ['Priya', 'Natarajan'],
  ['Jonas', 'Berg'], ['Mei', 'Tanaka'], ['Lucas', 'Moreau'], ['Fatima', 'Haddad']];

const TEXTS = ['Can you call me back?', 'Thanks, see you then.', 'The parcel arrived this morning.',
  'Running 10 minutes late', 'Is the quote still valid?', 'Please confirm the delivery window.',
  'Got it 👍', 'Where do I sign?'];

function defaultSeed() {
  const contacts = NAMES.map(([f, l], i) => ({
    id: `sms-contact-${i + 1}`, firstName: f, lastName: l, companyName: 'Northwind Traders',
    emails: [`${f.toLowerCase()}@northwind.test`], phoneNumbers: [`+1 415 555 ${String(2000 + i)}`],
    deeplinkUrl: null, entity: 'Contact',
  }));
  const threads = [];
  // The long conversation: 340 messages over five days, the last four unread.
  const long = { id: 'sms-thread-long', name: '+14155552000', phoneNumber: '+14155552000', contactId: contacts[0].id,
    contactName: `${contacts[0].firstName} ${contacts[0].lastName}`, minutesAgo: 3, unreadCount: 4, messages: [] };
  long.messages.push({ text: 'Robin Demo created the channel._', minutesAgo: 5 * 24 * 60, direction: 'OUTBOUND', isRead: true });
  for (let i = 339; i >= 1; i -= 1) {
    long.messages.push({ text: `${TEXTS[i % TEXTS.length]} (#${340 - i})`, minutesAgo: 3 + i * 21,
      direction: i % 3 === 0 ? 'OUTBOUND' : 'INBOUND', isRead: i > 4 });
  }
  long.messages.push({ text: 'See you at the depot', minutesAgo: 3, direction: 'INBOUND', isRead: false });
  threads.push(long);
  const specials = [['12345', 9], ['123456', 10], ['+44 20', 11], ['ACME', 12]];
  for (const [name, minutes] of specials) {
    threads.push({ id: `sms-thread-${name.replace(/\W/g, '')}`, name, phoneNumber: name, minutesAgo: minutes,
      unreadCount: 0, messages: [{ text: `Message from ${name}`, minutesAgo: minutes, direction: 'INBOUND', isRead: true }] });
  }
  for (let i = threads.length; i < 250; i += 1) {
    const number = `+1212555${String(3000 + i)}`;
    const c = i % 5 === 0 ? contacts[(i / 5) % contacts.length] : null;
    let unread = 0;
    if (i === 6) unread = 120;
    else if (i % 11 === 0) unread = 12;
    else if (i % 7 === 0) unread = 5;
    const minutesAgo = 15 + i * 29;
    threads.push({ id: `sms-thread-${i}`, name: number, phoneNumber: number, contactId: c ? c.id : null,
      contactName: c ? `${c.firstName} ${c.lastName}` : null, minutesAgo, unreadCount: unread,
      messages: [{ text: TEXTS[i % TEXTS.length], minutesAgo, direction: 'INBOUND', isRead: unread === 0 }] });
  }
  return { threads, contacts };
}

const pad = (n, w = 2) => String(n).padStart(w, '0');
// The service's thread time: "yyyy-MM-dd HH:mm:ss" in local time.
const localText = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
};
const utcDate = (ms) => new Date(ms).toISOString().slice(0, 10);
const utcTime = (ms) => new Date(ms).toISOString().slice(11, 19);
const digits = (s) => String(s || '').replace(/[^\d+]/g, '');

class SmsStore {
  constructor(seed, now = Date.now()) {
    const s = seed || defaultSeed();
    this.contacts = s.contacts || [];
    this.next = 1;
    this.threads = (s.threads || []).map((t) => this.thread(t, now));
  }

  thread(t, now) {
    const messages = (t.messages || []).map((m) => ({
      id: `${t.id}-m${this.next++}`, text: m.text, at: now - (m.minutesAgo || 0) * 60000,
      direction: m.direction || 'INBOUND', isRead: m.isRead !== false,
    }));
    messages.sort((a, b) => a.at - b.at);
    return { id: t.id, name: t.name || t.phoneNumber, phoneNumber: t.phoneNumber || t.name,
      contactId: t.contactId || null, contactName: t.contactName || null,
      updatedAt: now - (t.minutesAgo || 0) * 60000, unreadCount: t.unreadCount || 0, messages };
  }

  handles(field, args) {
    if (field === 'contact') return this.contacts.some((c) => c.id === (args || {}).id);
    return FIELDS.includes(field);
  }

  mapping(t) { return t.contactId ? { contactId: t.contactId, contactName: t.contactName } : null; }

  row(t) {
    const last = t.messages[t.messages.length - 1];
    return { id: t.id, name: t.name, unreadCount: t.unreadCount, updatedAt: localText(t.updatedAt),
      lastMessage: last ? last.text : '', contactMapping: this.mapping(t) };
  }

  sorted() { return [...this.threads].sort((a, b) => b.updatedAt - a.updatedAt); }

  find(id) { return this.threads.find((t) => t.id === id) || null; }

  envelope(ok, value, error) {
    const out = { success: ok, errors: ok ? [] : [{ code: error[0], message: `${error[0]}: ${error[1]}`, details: null }] };
    if (value !== undefined) out.value = value;
    return out;
  }

  answer(field, args, userId) {
    const input = (args && args.input) || {};
    switch (field) {
      case 'contact': return this.contacts.find((c) => c.id === args.id) || null;
      case 'listThreads': {
        const offset = args.offset || 0;
        return this.sorted().slice(offset, offset + (args.limit || 100)).map((t) => this.row(t));
      }
      case 'findthreadDetailsByNumber': {
        const t = this.threads.find((x) => digits(x.phoneNumber) === digits(args.phoneNumber));
        return t ? this.row(t) : null;
      }
      case 'channelSearch': {
        const q = String(input.searchText || '').toLowerCase();
        const hits = [];
        for (const t of this.sorted()) {
          const byName = [t.name, t.phoneNumber, t.contactName].some((v) => v && v.toLowerCase().includes(q));
          const byText = t.messages.find((m) => m.text.toLowerCase().includes(q));
          if (!byName && !byText) continue;
          hits.push({ name: t.contactName, channelId: t.id, searchedText: byText ? byText.text : null,
            phoneNumber: t.phoneNumber, contactMapping: this.mapping(t) });
        }
        return { channelSearch: hits };
      }
      case 'threadMessages': {
        const t = this.find(input.channelId);
        if (!t) return { items: [], memberInfo: null };
        let list = [...t.messages].reverse();  // newest first while the page is cut
        if (input.before) {
          const at = list.findIndex((m) => m.id === input.before);
          if (at >= 0) list = list.slice(at + 1);
        }
        if (input.search) list = list.filter((m) => m.text.toLowerCase().includes(String(input.search).toLowerCase()));
        if (input.isRead !== undefined && input.isRead !== null) list = list.filter((m) => m.isRead === input.isRead);
        if (input.startDateInMs) list = list.filter((m) => m.at >= Number(input.startDateInMs));
        if (input.endDateInMs) list = list.filter((m) => m.at <= Number(input.endDateInMs));
        if (!input.search) list = list.slice(0, input.limit || 100);
        list.reverse();  // a page is sent oldest first, as the service does
        const agentName = 'Robin Demo';
        return {
          items: list.map((m) => ({
            userId: m.direction === 'OUTBOUND' ? userId : null,
            name: m.direction === 'OUTBOUND' ? agentName : (t.contactName || t.phoneNumber),
            date: utcDate(m.at), time: utcTime(m.at), message: m.text, paginationId: m.id, messageId: m.id,
            contactMapping: this.mapping(t), authorType: m.direction === 'OUTBOUND' ? 'AGENT' : 'CONTACT', isRead: m.isRead,
          })),
          memberInfo: { agent: { userId, name: agentName, phoneNumber: '+12125550100' },
            recipient: { contactId: t.contactId, name: t.contactName, phoneNumber: t.phoneNumber } },
        };
      }
      case 'createChannelMessage': {
        let t = this.threads.find((x) => digits(x.phoneNumber) === digits(input.toPhoneNumber));
        if (!t) {
          t = this.thread({ id: `sms-thread-new-${this.next++}`, name: input.toPhoneNumber, phoneNumber: input.toPhoneNumber,
            contactId: input.contactId || null, messages: [] }, Date.now());
          this.threads.push(t);
        }
        return this.envelope(true, this.send(t, input.text));
      }
      case 'sendChannelMessage': {
        const t = this.find(input.channelId);
        if (!t) return this.envelope(false, null, ['NOT_FOUND', 'no such channel']);
        return this.envelope(true, this.send(t, input.text));
      }
      case 'updateReadStatus': {
        const t = this.find(input.channelId);
        if (!t) return this.envelope(false, null, ['NOT_FOUND', 'no such channel']);
        for (const m of t.messages) if ((input.messageIds || []).includes(m.id)) m.isRead = input.isRead;
        return this.envelope(true, { isRead: input.isRead });
      }
      case 'updateUnreadCount': {
        const t = this.find(input.channelId);
        if (!t) return this.envelope(false, null, ['NOT_FOUND', 'no such channel']);
        t.unreadCount = input.unreadCount;
        return this.envelope(true, { id: t.id, name: t.name, type: 'SMS', unreadCount: t.unreadCount });
      }
      case 'deleteThread': {
        const before = this.threads.length;
        this.threads = this.threads.filter((x) => x.id !== args.channelId);
        return before === this.threads.length ? this.envelope(false, undefined, ['NOT_FOUND', 'no such channel'])
          : this.envelope(true);
      }
      case 'deleteMessages': {
        const t = this.find(input.channelId);
        const ids = input.messageIds || [];
        if (!t || !t.messages.some((m) => ids.includes(m.id))) {
          return this.envelope(false, undefined, ['BAD_REQUEST', 'no such messages']);
        }
        t.messages = t.messages.filter((m) => !ids.includes(m.id));
        return this.envelope(true);
      }
      default: return null;
    }
  }

  send(t, text) {
    const m = { id: `${t.id}-m${this.next++}`, text, at: Date.now(), direction: 'OUTBOUND', isRead: true };
    t.messages.push(m);
    t.updatedAt = m.at;
    return { id: m.id, text, createdAt: new Date(m.at).toISOString() };
  }
}

module.exports = { SmsStore, defaultSeed };
