#!/usr/bin/env python3
"""Compiler launcher for compilers that keep string literals in UTF-8 (clang).

The system's texts are CP932 bytes in the binary; g++ converts its literals
with -fexec-charset=CP932, clang cannot. Run as `cp932_literals.py COMPILER
ARGS...`: when the source being compiled (the argument after -c) has a string
or character literal with a character outside ASCII, that character becomes
the octal escapes of its CP932 bytes in a copy of the source next to the
object file, which is compiled in its place (with #line naming the original,
and the original's folder searched for its quoted includes). Octal escapes
take at most three digits, so no character after one joins it, and a CP932
trail byte 0x5C is never read as a backslash. Any other compile runs as is.
"""
import os
import re
import subprocess
import sys

# A comment, a literal (with an optional prefix; raw strings are left alone),
# or any other run of text.
TOKEN = re.compile(
    r'//[^\n]*|/\*.*?\*/'
    r'|(?P<raw>\b(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")'
    r'|(?P<lit>"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\')',
    re.S)


# Characters that iconv's CP932 (g++'s conversion) takes as Shift_JIS has
# them and Python's cp932 leaves out: the bytes iconv gives.
ICONV_EXTRAS = {
    '\u2014': b'\x81\x5c', '\u2016': b'\x81\x61', '\u2212': b'\x81\x7c', '\u301c': b'\x81\x60',
    '\u00a2': b'\x81\x91', '\u00a3': b'\x81\x92', '\u00ac': b'\x81\xca',
}


def to_cp932(ch):
    try:
        return ch.encode('cp932')
    except UnicodeEncodeError:
        if ch in ICONV_EXTRAS:
            return ICONV_EXTRAS[ch]
        raise


def escape(literal):
    out = []
    for ch in literal:
        if ord(ch) < 0x80:
            out.append(ch)
        else:
            out.extend('\\%03o' % b for b in to_cp932(ch))
    return ''.join(out)


def convert(text):
    changed = False

    def replace(match):
        nonlocal changed
        lit = match.group('lit')
        if lit is None or lit.isascii():
            return match.group(0)
        changed = True
        return escape(lit)

    result = TOKEN.sub(replace, text)
    return result if changed else None


def main(argv):
    command = argv[1:]
    try:
        source_at = command.index('-c') + 1
        output = command[command.index('-o') + 1]
        source = command[source_at]
    except (ValueError, IndexError):
        return subprocess.call(command)
    try:
        with open(source, encoding='utf-8') as f:
            text = f.read()
    except (OSError, UnicodeDecodeError):
        return subprocess.call(command)
    converted = convert(text)
    if converted is None:
        return subprocess.call(command)
    copy = output + '.cp932' + os.path.splitext(source)[1]
    original = os.path.abspath(source)
    with open(copy, 'w', encoding='utf-8') as f:
        f.write('#line 1 "%s"\n' % original.replace('\\', '\\\\'))
        f.write(converted)
    command[source_at] = copy
    command += ['-iquote', os.path.dirname(original)]
    return subprocess.call(command)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
