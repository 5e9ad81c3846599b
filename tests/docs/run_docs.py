#!/usr/bin/env python3
"""Runs the commands of the project's guides, in order, and checks what they
print where the text shows it.

Every fenced block of a guide is preceded by a marker line:

  <!-- doc: run [KIND] [as USER] [on VAR] [fails] [from N] [before N] [legacy] -->
      runs the block. KIND: sh (default; the fence's language otherwise),
      sql (through isql on the database named by the shell variable VAR,
      default db), perl, php or python (a program, run with ISC_USER=USER
      and ISC_PASSWORD=$USER_PASSWORD when "as USER" is given). "fails": the
      block must fail. "from N" / "before N": only on Firebird N and later /
      before N. "legacy": only where the engine runs legacy external
      functions (before Firebird 6).
  <!-- doc: output -->
      what the run block before it prints: every line of it, blanks
      squeezed, must be a line of that output, in this order ("..." stands
      for any lines).
  <!-- doc: illustration -->
      shown, not run (a machine's own setup, a long run, another host).

A block without a marker is an error, so that no new command goes unrun by
oversight; in a guide named with a leading ~ (whose blocks are long
benchmark and sanitizer runs) it is an illustration. The blocks of one guide run in one bash process, so that what a
block sets is there for the next; the guides' machine-specific names (the
server's database folder, the SYSDBA password file, the package's
declaration scripts) are mapped to the test server's and this build's.

  run_docs.py WORK PORT SYSDBA_FILE FB_MAJOR GUIDE...
writes WORK/docs/NAME/driver.sh per guide and prints their folders; the
caller runs each driver and then `run_docs.py --check FOLDER...`, which
compares the outputs (DOCS_VERBOSE=1: and prints each block's).
"""
import json
import os
import re
import sys

MARKER = re.compile(r'^\s*<!--\s*doc:\s*(run|output|illustration)\b(.*?)-->\s*$')
FENCE = re.compile(r'^(\s*)(```+)\s*([\w+-]*)')


def parse(path, lenient=False):
    """The fenced blocks of a guide: (line, marker kind, options, language, text).
    In a lenient guide a block without a marker is an illustration."""
    lines = open(path, encoding='utf-8').read().split('\n')
    blocks, errors = [], []
    i = 0
    marker = None
    while i < len(lines):
        line = lines[i]
        m = MARKER.match(line)
        if m:
            marker = (m.group(1), m.group(2).split())
            i += 1
            continue
        f = FENCE.match(line)
        if f:
            indent, ticks, lang = f.group(1), f.group(2), f.group(3)
            body = []
            j = i + 1
            while j < len(lines) and not lines[j].strip().startswith(ticks):
                text = lines[j]
                body.append(text[len(indent):] if text.startswith(indent) else text.lstrip())
                j += 1
            if marker is None and lenient:
                pass
            elif marker is None:
                errors.append(f'{path}:{i + 1}: a code block without a <!-- doc: run | output | illustration --> marker')
            else:
                blocks.append((i + 1, marker[0], marker[1], lang, '\n'.join(body) + '\n'))
            marker = None
            i = j + 1
            continue
        if line.strip():
            marker = None
        i += 1
    return blocks, errors


def options(words):
    o = {'kind': None, 'as': None, 'on': 'db', 'fails': False, 'from': 0, 'before': 99, 'legacy': False}
    k = 0
    while k < len(words):
        w = words[k]
        if w in ('as', 'on', 'from', 'before'):
            o[w] = words[k + 1] if w in ('as', 'on') else int(words[k + 1])
            k += 2
            continue
        if w in ('fails', 'legacy'):
            o[w] = True
        elif w in ('sh', 'sql', 'perl', 'php', 'python'):
            o['kind'] = w
        else:
            raise ValueError(f'unknown marker word {w!r}')
        k += 1
    return o


def localize(text, work, port, sysdba):
    """The guides' names of one machine, mapped to the test server's."""
    db = f'127.0.0.1/{port}:{work}/db/'
    text = re.sub(r'localhost:/var/lib/firebird/[0-9.]+/data/', db, text)
    text = re.sub(r'localhost:/var/lib/firebird/data/', db, text)
    text = re.sub(r"host: 'localhost', database: '/var/lib/firebird/data/", f"host: '127.0.0.1', port: {port}, database: '{work}/db/", text)
    # The package's declaration scripts: this build's.
    text = text.replace('/usr/share/vexal/sql/', os.path.join(os.environ['DOCS_BUILD'], 'sql') + '/')
    text = re.sub(r'/etc/firebird/[0-9.]+/SYSDBA\.password|/opt/firebird/SYSDBA\.password', sysdba, text)
    # The test's engine is the one the environment names already.
    text = re.sub(r'\bFB_ROOT=/opt/firebird ', '', text)
    return text


PRELUDE = r'''set -eo pipefail
# The guides' commands, as installed on a server machine: the engine's isql
# and the installer of this build.
isql-fb() { "$FB_ISQL" "$@"; }
isql() { "$FB_ISQL" "$@"; }
vexal-db() { "$DOCS_SRC/scripts/vexal-db" --share "$DOCS_BUILD/sql" "$@" < /dev/null; }
'''


def write_driver(name, path, blocks, out, work, port, sysdba, major):
    os.makedirs(out, exist_ok=True)
    driver = [PRELUDE, f'cd "{out}/home"\n']
    os.makedirs(os.path.join(out, 'home'), exist_ok=True)
    plan = []
    last_run = None
    for n, (line, what, words, lang, text) in enumerate(blocks):
        where = f'{path}:{line}'
        if what == 'illustration':
            continue
        if what == 'output':
            if last_run is None:
                raise ValueError(f'{where}: an output block that follows no run block')
            plan[last_run]['expect'].append(text)
            continue
        o = options(words)
        kind = o['kind'] or (lang if lang in ('sql', 'perl', 'php', 'python') else 'sh')
        entry = {'where': where, 'n': n, 'expect': [], 'skipped': None, 'fails': o['fails']}
        plan.append(entry)
        last_run = len(plan) - 1
        if major < o['from'] or major >= o['before'] or (o['legacy'] and major >= 6):
            entry['skipped'] = f'not on Firebird {major}'
            continue
        text = localize(text, work, port, sysdba)
        src = os.path.join(out, f'block{n}')
        with open(src, 'w', encoding='utf-8') as f:
            f.write(text)
        env = f'ISC_USER={o["as"]} ISC_PASSWORD="${o["as"]}_PASSWORD" ' if o['as'] else ''
        if kind == 'sql':
            cmd = f'{env}isql-fb -q -ch UTF8 -b -i "{src}" "${o["on"]}"'
        elif kind == 'sh':
            cmd = f'. "{src}"'
        elif kind == 'python':
            cmd = f'{env}"$DOCS_PYTHON" "{src}"'
        else:
            cmd = f'{env}{kind} "{src}"'
        if o['fails']:
            cmd = f'if ( {cmd} ); then echo "the block succeeded, but the guide says it fails"; false; fi'
        driver.append(f'echo "{where}" > "{out}/at"; echo "{out}/out{n}" > "{out}/at.out"\n'
                      f'{{ {cmd}\n}} > "{out}/out{n}" 2>&1\n')
    driver.append(f'echo done > "{out}/at"\n')
    with open(os.path.join(out, 'driver.sh'), 'w', encoding='utf-8') as f:
        f.write(''.join(driver))
    with open(os.path.join(out, 'plan.json'), 'w', encoding='utf-8') as f:
        json.dump(plan, f)
    return plan


def squeeze(s):
    return ' '.join(s.split())


def check(out):
    """Compares the outputs of a guide's run with what the guide shows."""
    plan = json.load(open(os.path.join(out, 'plan.json'), encoding='utf-8'))
    failures = 0
    ran = skipped = 0
    for e in plan:
        if e['skipped']:
            print(f'skipped {e["where"]}: {e["skipped"]}')
            skipped += 1
            continue
        path = os.path.join(out, f'out{e["n"]}')
        if not os.path.exists(path):
            continue  # the run stopped before this block
        ran += 1
        if os.environ.get('DOCS_VERBOSE'):
            print(f'--- {e["where"]}')
            print(open(path, encoding='utf-8', errors='replace').read(), end='')
        got = [squeeze(l) for l in open(path, encoding='utf-8', errors='replace').read().split('\n')]
        for expect in e['expect']:
            k = 0
            for want in (squeeze(l) for l in expect.split('\n')):
                if not want:
                    continue
                if want == '...':
                    continue
                while k < len(got) and got[k] != want:
                    k += 1
                if k == len(got):
                    print(f'FAIL {e["where"]}: the output lacks the line "{want}" (in this order); it printed:')
                    print(open(path, encoding='utf-8', errors='replace').read())
                    failures += 1
                    break
                k += 1
    print(f'{out}: {ran} blocks ran, {skipped} skipped, {failures} outputs differ')
    return failures


def main():
    if sys.argv[1] == '--check':
        sys.exit(1 if sum(check(o) for o in sys.argv[2:]) else 0)
    work, port, sysdba, major = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    errors = []
    for guide in sys.argv[5:]:
        lenient = guide.startswith('~')
        guide = guide.lstrip('~')
        blocks, errs = parse(guide, lenient)
        errors += errs
        name = re.sub(r'[^\w]+', '_', os.path.relpath(guide, os.environ.get('DOCS_SRC', '.')))
        try:
            write_driver(name, os.path.relpath(guide, os.environ.get('DOCS_SRC', '.')), blocks,
                         os.path.join(work, 'docs', name), work, port, sysdba, major)
        except ValueError as e:
            errors.append(str(e))
        print(os.path.join(work, 'docs', name))
    for e in errors:
        print(e, file=sys.stderr)
    sys.exit(1 if errors else 0)


if __name__ == '__main__':
    main()
