'use strict';
// The voicemail greetings of the test server: each user's greeting sound files, from
// which getSoundFile answers (by the input's userId); generateTTSVoicemailGreeting adds
// one for the signed-in user, deleteAllSoundfiles removes them, synthesize speaks a
// drop preview; updateUserPermissions writes the voicemail entry into the signed-in
// user (an uploaded file or a converted recording becomes its audio link), so the next
// user query shows it.

function testStore() {
  return {
    soundFiles: { 'u-tts-sound': [{ id: 'sf-1', storageUrl: 'https://media.example.test/greetings/u-tts-sound.mp3' }] },
    mediaBase: 'https://media.example.test/',
  };
}

// With a speak tool (the media upload service's program) the text is spoken into an MP3
// under the media folder, at the key its link names; without one the link names no file.
function speak(store, text, key) {
  if (!store.speakTool || !store.mediaFolder) return;
  const path = require('path');
  const out = path.join(store.mediaFolder, key);
  try {
    require('fs').mkdirSync(path.dirname(out), { recursive: true });
    // No shell: the text goes to the program as one argument, whatever it holds.
    require('child_process').execFileSync(store.speakTool, [`--speak=${text}`, `--out=${out}`], { timeout: 30000 });
  } catch (e) {
    console.error(`speech for ${key} failed: ${e.message}`);
  }
}

function install(seed, effects, store, signedInUser) {
  let made = 0;
  const copy = (v) => JSON.parse(JSON.stringify(v));
  const enumValue = (v) => (v && typeof v === 'object' && v.value !== undefined ? v.value : v);
  Object.assign(effects, {
    getSoundFile({ input }) {
      seed.query.getSoundFile = copy(store.soundFiles[input && input.userId] || []);
    },
    generateTTSVoicemailGreeting({ input }, headers) {
      const user = signedInUser(headers);
      made += 1;
      const url = `${store.mediaBase}greetings/tts-${made}.mp3`;
      speak(store, String(input && input.stringToSay || ''), `greetings/tts-${made}.mp3`);
      if (user) store.soundFiles[user.id] = [{ id: `sf-tts-${made}`, storageUrl: url }];
      if (user) {
        const vm = Object.assign({}, user.voicemail, { enabled: true, type: 'TEXT_TO_SPEECH', text: input.stringToSay });
        user.voicemail = vm;
        user.userSettings = Object.assign({}, user.userSettings, { voicemail: copy(vm) });
      }
      seed.mutation.generateTTSVoicemailGreeting = { success: true, errors: [], value: { id: `sf-tts-${made}`, storageUrl: url } };
    },
    deleteAllSoundfiles({ input }) {
      const had = (store.soundFiles[input && input.userId] || []).length > 0;
      delete store.soundFiles[input && input.userId];
      seed.mutation.deleteAllSoundfiles = { success: had };
    },
    synthesize({ input }) {
      made += 1;
      speak(store, String(input && input.stringToSay || ''), `tts/preview-${made}.mp3`);
      seed.mutation.synthesize = { success: true, errors: [], value: { stringToSay: input.stringToSay, url: `${store.mediaBase}tts/preview-${made}.mp3`, ttsHistoryId: `tts-${made}` } };
    },
    updateUserPermissions({ input }, headers) {
      const user = signedInUser(headers);
      if (!user || !input || !input.voicemail) return;
      const entry = input.voicemail;
      const vm = Object.assign({}, user.voicemail);
      vm.enabled = entry.enabled;
      if (entry.type !== undefined && entry.type !== null) vm.type = enumValue(entry.type);
      if (typeof entry.audioFile === 'string') {
        made += 1;
        vm.audioLink = `${store.mediaBase}greetings/upload-${made}.mp3`;
        vm.audioFile = null;
      }
      if (typeof entry.s3Key === 'string') vm.audioLink = store.mediaBase + entry.s3Key;
      if (typeof entry.voicemailToEmailAble === 'boolean') vm.voicemailToEmailAble = entry.voicemailToEmailAble;
      user.voicemail = vm;
      user.userSettings = Object.assign({}, user.userSettings, { voicemail: copy(vm) });
      seed.mutation.updateUserPermissions = { success: true, value: copy(user) };
    },
  });
}

module.exports = { install, testStore };
