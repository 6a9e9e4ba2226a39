'use strict';
// Monitor, whisper and barge legs as the platform places them. An answered initiateMWB
// rings the supervisor's softphone with a leg of its own: a SIPp caller through Kamailio
// (tests/peers/sipp/uac_mwb_leg.xml) whose INVITE names the monitored call in
// "X-Mwb-Destcallid" and the mode in "X-Mwb-Mode", playing a tone when a tone file is
// given. Once the leg is answered the monitored call is pushed on callCreated with the
// supervisor as its monitor/whisper/barge party (action INIT); an answered modifyMWB
// pushes the new mode (MODIFY); an answered stopMWB ends the leg (SIPp sends the BYE)
// and pushes HANGUP. Legs are known by the monitored call's id: a second initiateMWB for
// the same call ends the first leg before it rings again.
//
// Options (the simulator's command line):
//   --mwb-leg-to=<host:port>   Kamailio's UDP address (required to turn legs on)
//   --mwb-leg-user=<name>      the SIP user rung (default "demo")
//   --mwb-leg-log-dir=<dir>    where each leg's SIPp message log goes ("mwb_leg_<id>.log")
//   --mwb-leg-tone=<file>      raw G.711 u-law (8 kHz) played into the leg, looped, once
//                              answered (scripts/local_stack/make_tone_pcmu.py writes one)
//   --mwb-leg-sipp=<program>   the SIPp program (default "sipp")
//   --mwb-leg-dies             each leg dies (SIGKILL) right after it is answered

const { spawn } = require('child_process');
const dgram = require('dgram');
const fs = require('fs');
const os = require('os');
const path = require('path');

const MODES = ['MONITOR', 'WHISPER', 'BARGE'];

// A UDP port nothing listens on now (the leg's own signalling or media port).
function freeUdpPort() {
  return new Promise((resolve, reject) => {
    const s = dgram.createSocket('udp4');
    s.once('error', reject);
    s.bind(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// An id fit for a file name and a Call-ID: anything else becomes "_".
function safeId(text) {
  return String(text).replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 80);
}

function install({ options, effects, views, seed, publish, answerOf, claimOf }) {
  const target = options.to;
  if (!target || !/^[0-9.]+:[0-9]+$/.test(target)) throw new Error(`--mwb-leg-to must be host:port, not ${target}`);
  const user = options.user || 'demo';
  const sipp = options.sipp || 'sipp';
  const scenario = path.join(__dirname, '..', 'sipp', 'uac_mwb_leg.xml');
  // With a tone, the scenario streams it from the answer on, looped. SIPp's rtp_stream
  // sends from an ordinary UDP socket: unlike play_pcap_audio it needs no raw socket,
  // so a leg plays for a normal user too.
  let scenarioFile = scenario;
  let scratch = null;
  if (options.tone) {
    if (!/^[A-Za-z0-9._/+@-]+$/.test(options.tone)) throw new Error(`--mwb-leg-tone: a plain path, not ${options.tone}`);
    const text = fs.readFileSync(scenario, 'utf8').replace('<label id="listen"/>',
      `<nop><action><exec rtp_stream="${options.tone},-1,0"/></action></nop>\n  <label id="listen"/>`);
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'mwb-legs-'));
    scenarioFile = path.join(scratch, 'uac_mwb_leg_tone.xml');
    fs.writeFileSync(scenarioFile, text);
  }
  // Run as root (a test machine), a leg gives up every capability first, so it works
  // only where it would for a normal user.
  const dropCapabilities = typeof process.getuid === 'function' && process.getuid() === 0
    ? ['--bounding-set=-all', '--inh-caps=-all'] : [];
  const legs = new Map();
  let made = 0;

  const log = (line) => process.stderr.write(`mwb legs: ${line}\n`);

  // The seeded live call being monitored, so the pushed event keeps its entry's fields.
  function monitoredCall(destCallId) {
    const live = seed.query.liveCalls;
    const items = live && Array.isArray(live.items) ? live.items : [];
    const found = items.find((c) => c && c.callId === destCallId);
    if (!found) return { id: destCallId, callId: destCallId, status: 'IN_PROGRESS' };
    const call = JSON.parse(JSON.stringify(found));
    // The live-calls report writes its times as "YYYY-MM-DD HH:MM:SS[.ffffff]" (UTC); a
    // pushed event carries date-times.
    for (const key of ['createdAt', 'answeredAt']) {
      const text = call[key];
      if (typeof text !== 'string' || !/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d/.test(text)) continue;
      call[key] = new Date(`${text.slice(0, 10)}T${text.slice(11, 19)}Z`).toISOString();
    }
    return call;
  }

  function push(leg, action) {
    if (!publish()) return;
    const call = monitoredCall(leg.destCallId);
    delete call.caller;
    delete call.callee;
    delete call.teamName;
    delete call.contactMapping;
    publish()('callCreated', Object.assign(call, {
      customerId: leg.customerId || call.customerId,
      monitorWhisperBarge: {
        managerId: leg.managerId, userId: call.userId || null, destCallId: leg.destCallId,
        customerId: leg.customerId || null, mode: leg.mode, action,
      },
    }));
  }

  // Ends a leg the platform's way: an INFO with the leg's Call-ID makes SIPp send the BYE.
  function stop(leg) {
    legs.delete(leg.destCallId);
    if (leg.done) return;
    const info = [
      `INFO sip:mwb@127.0.0.1:${leg.port} SIP/2.0`,
      `Via: SIP/2.0/UDP 127.0.0.1:${leg.port};branch=z9hG4bK-stop-${leg.number}`,
      'From: <sip:platform@127.0.0.1>;tag=platform',
      'To: <sip:mwb@127.0.0.1>',
      `Call-ID: ${leg.callId}`,
      'CSeq: 1 INFO',
      'Max-Forwards: 70',
      'Content-Length: 0',
      '', ''].join('\r\n');
    const s = dgram.createSocket('udp4');
    s.send(info, leg.port, '127.0.0.1', () => s.close());
    // A leg that never got its answer has nothing to end: it is stopped outright.
    setTimeout(() => { if (!leg.answered && !leg.done) leg.process.kill('SIGTERM'); }, 200);
  }

  async function ring(input, headers) {
    const destCallId = input.destCallId;
    if (!destCallId) return;
    const earlier = legs.get(destCallId);
    if (earlier) stop(earlier);
    const number = ++made;
    const port = await freeUdpPort();
    const mediaPort = (await freeUdpPort()) & ~1;
    const mode = MODES.includes(input.mode) ? input.mode : 'MONITOR';
    const leg = {
      number, port, destCallId, mode, callId: `mwb-leg-${safeId(destCallId)}-${number}-${process.pid}`,
      managerId: input.managerId || claimOf(headers, 'userId') || null,
      customerId: claimOf(headers, 'customerId') || null, answered: false, done: false,
    };
    // The leg is named after the monitored call's agent, as the platform names it.
    const agent = monitoredCall(destCallId).user;
    const caller = (agent ? `${agent.firstName || ''} ${agent.lastName || ''}`.trim() : '') || 'Monitored call';
    const args = [target, '-s', user, '-sf', scenarioFile, '-i', '127.0.0.1', '-p', String(port), '-m', '1', '-nostdin',
      '-timeout', '3600s', '-cid_str', leg.callId, '-key', 'destcallid', destCallId.replace(/[^\x21-\x7e]/g, ''), '-key', 'mode', mode,
      '-key', 'caller', caller.replace(/[^A-Za-z0-9 .'-]/g, '').slice(0, 60),
      '-key', 'calleruser', String((agent && agent.extension) || 'mwb').replace(/[^A-Za-z0-9]/g, '').slice(0, 20) || 'mwb',
      '-mi', '127.0.0.1', '-mp', String(mediaPort)];
    if (options.logDir) {
      args.push('-trace_msg', '-message_file', path.join(options.logDir, `mwb_leg_${safeId(destCallId)}.log`));
    }
    // A leg never outlives the simulator, however it ends.
    leg.process = spawn('setpriv', ['--pdeathsig', 'KILL', ...dropCapabilities, '--', sipp, ...args],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    legs.set(destCallId, leg);
    let seen = '';
    leg.process.stdout.on('data', (chunk) => {
      seen = (seen + chunk.toString('latin1')).slice(-2000);
      if (leg.answered) return;
      if (seen.includes('mwb-leg-answered')) {
        leg.answered = true;
        log(`leg ${leg.callId} answered`);
        push(leg, 'INIT');
        // A leg that dies right after its ACK: no BYE ever comes from it, not even on stopMWB.
        if (options.dies) {
          setTimeout(() => {
            if (leg.done) return;
            log(`leg ${leg.callId} dies`);
            leg.process.kill('SIGKILL');
          }, 100);
        }
      }
    });
    let errors = '';
    leg.process.stderr.on('data', (chunk) => { errors = (errors + chunk.toString('latin1')).slice(-600); });
    leg.process.on('error', (e) => log(`leg ${leg.callId} could not start: ${e.message}`));
    leg.process.on('exit', (code, signal) => {
      leg.done = true;
      log(`leg ${leg.callId} ended (${signal || code})${code ? `: ${errors.trim()} ${seen.trim().slice(-300)}` : ''}`);
      if (legs.get(destCallId) === leg) legs.delete(destCallId);
    });
    log(`leg ${leg.callId} rings ${user} through ${target} (${mode})`);
  }

  const answered = (a) => a && typeof a === 'object' && a.$error === undefined && a.success === true;

  // initiateMWB: the campaign store's answer when it has one, else the seed's.
  if (views && views.initiateMWB) {
    const view = views.initiateMWB;
    views.initiateMWB = (args, headers) => {
      const result = view(args, headers);
      if (result && !result.error && answered(result.data)) ring((args && args.input) || {}, headers);
      return result;
    };
  } else {
    const before = effects.initiateMWB;
    effects.initiateMWB = (args, headers) => {
      if (before) before(args, headers);
      if (answered(answerOf('initiateMWB', args, headers))) ring((args && args.input) || {}, headers);
    };
  }
  const beforeModify = effects.modifyMWB;
  effects.modifyMWB = (args, headers) => {
    if (beforeModify) beforeModify(args, headers);
    const input = (args && args.input) || {};
    const leg = legs.get(input.destCallId);
    if (!leg || !answered(answerOf('modifyMWB', args, headers))) return;
    leg.mode = MODES.includes(input.mode) ? input.mode : 'MONITOR';
    if (leg.answered) push(leg, 'MODIFY');
  };
  const beforeStop = effects.stopMWB;
  effects.stopMWB = (args, headers) => {
    if (beforeStop) beforeStop(args, headers);
    const input = (args && args.input) || {};
    const leg = legs.get(input.destCallId);
    if (!leg || !answered(answerOf('stopMWB', args, headers))) return;
    stop(leg);
    if (leg.answered) push(leg, 'HANGUP');
  };

  // The legs end with the simulator.
  process.on('exit', () => {
    for (const leg of legs.values()) if (!leg.done) leg.process.kill('SIGKILL');
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
  });
  return { legs };
}

module.exports = { install };
