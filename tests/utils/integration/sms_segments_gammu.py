# Prints, for every code point up to U+1FFFF (surrogates left out), the number of
# messages gammu's encoder makes of it alone and of it 100 times: "hex alone x100".
import gammu


def count(text):
    return len(gammu.EncodeSMS({'Class': -1, 'Unicode': False,
                                'Entries': [{'ID': 'ConcatenatedAutoTextLong', 'Buffer': text}]}))


for cp in range(0, 0x20000):
    if 0xD800 <= cp <= 0xDFFF:
        continue
    c = chr(cp)
    print('%x %d %d' % (cp, count(c), count(c * 100)))
