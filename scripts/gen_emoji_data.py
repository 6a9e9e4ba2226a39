#!/usr/bin/env python3
"""Builds the emoji panel's data from the Unicode emoji test file and the CLDR English
annotations: one line per emoji shown in the panel, grouped as the test file groups them.

Line format (UTF-8, tab separated):
  G <group name> <subtotal> <subtotal without skin tones>
  E <emoji> <name> <keywords joined by '|'> <skin-tone variants joined by ' '> <other forms joined by ' '>

"Component" is left out and the list stops before "Flags". Skin-tone variants are kept
under their base emoji; unqualified and minimally-qualified forms are kept as other forms
of their fully-qualified emoji, so every line of the test file is accounted for.
"""
import sys
import xml.etree.ElementTree as ET

SKIN = {chr(c) for c in range(0x1F3FB, 0x1F400)}
VS16 = '\ufe0f'


def read_annotations(paths):
    keywords, names = {}, {}
    for path in paths:
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError):
            continue
        for a in root.iter('annotation'):
            cp = a.get('cp')
            text = (a.text or '').strip()
            if not cp or not text or text == '↑↑↑':
                continue
            if a.get('type') == 'tts':
                names.setdefault(cp, text)
            else:
                keywords.setdefault(cp, [k.strip() for k in text.split('|') if k.strip()])
    return keywords, names


def main(test_file, annotations, derived, out):
    keywords, _ = read_annotations([annotations, derived])
    groups = []  # [name, subtotal, subtotal w/o modifiers, [entries]]
    by_key = {}
    by_name = {}
    group = None
    with open(test_file, encoding='utf-8') as f:
        for line in f:
            if line.startswith('# group:'):
                name = line.split(':', 1)[1].strip()
                if name == 'Flags':
                    break
                group = None if name == 'Component' else [name, 0, 0, []]
                if group:
                    groups.append(group)
                continue
            if group and line.startswith('# ') and 'subtotal:' in line:
                n = int(line.split('subtotal:', 1)[1].split()[0])
                if 'w/o modifiers' in line:
                    group[2] = n
                else:
                    group[1] = n
                continue
            if not group or not line.strip() or line.startswith('#'):
                continue
            codes, rest = line.split(';', 1)
            status = rest.split('#', 1)[0].strip()
            comment = rest.split('#', 1)[1].strip()
            emoji = ''.join(chr(int(c, 16)) for c in codes.split())
            # "# 😀 E1.0 grinning face": the name follows the version.
            name = comment.split(' ', 2)[2] if comment.count(' ') >= 2 else ''
            bare = emoji.replace(VS16, '')
            if status != 'fully-qualified':
                target = by_key.get(bare)
                if target is not None:
                    target['alts'].append(emoji)
                else:  # the qualified form comes later: keep until then
                    by_key.setdefault('pending:' + bare, []).append(emoji)
                continue
            base_bare = ''.join(ch for ch in bare if ch not in SKIN)
            # A toned sequence is spelt with other characters at times (the handshake's two
            # hands): its name names the base.
            base = by_key.get(base_bare) if base_bare != bare else None
            if base is None and base_bare != bare and ':' in name:
                base = by_name.get(name.split(':', 1)[0].strip())
            if base is not None:
                base['skins'].append(emoji)
                by_key[bare] = base  # its other forms count with the base
                continue
            words = [w for w in name.lower().replace(':', ' ').replace(',', ' ').split() if w]
            kws = [k.lower() for k in keywords.get(bare, keywords.get(emoji, []))]
            entry = {'emoji': emoji, 'name': name, 'kw': list(dict.fromkeys(kws + words)), 'skins': [],
                     'alts': by_key.pop('pending:' + bare, [])}
            by_key[bare] = entry
            by_name.setdefault(name, entry)
            group[3].append(entry)
    with open(out, 'w', encoding='utf-8') as f:
        for name, total, base, entries in groups:
            f.write('G\t%s\t%d\t%d\n' % (name, total, base))
            for e in entries:
                f.write('E\t%s\t%s\t%s\t%s\t%s\n' % (e['emoji'], e['name'], '|'.join(e['kw']),
                                                     ' '.join(e['skins']), ' '.join(e['alts'])))


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit('usage: gen_emoji_data.py emoji-test.txt annotations/en.xml annotationsDerived/en.xml out.tsv')
    main(*sys.argv[1:])
