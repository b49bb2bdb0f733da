#!/usr/bin/env python3
"""Checks that the public headers, the README and docs/ name only files that exist.

A path of the tree (src/..., tests/..., include/..., docs/..., scripts/...,
examples/..., bench/..., fuzz/..., abi/..., cmake/...) or a header named as
qnsupp/<name>.h must exist (a header may exist as its .h.in template). A path
may hold one or more {a,b} alternatives, each of which must exist, and a
shell pattern (*), which must match at least one file. A header that has an
exact row in the level table (tests/tools/levels.txt) but is not in the tree
yet is reported as expected, not as an error: it belongs to a family that is
being built.

The two maps of docs/ are also checked for being whole and current:
  - docs/architecture.md: every public header (include/qnsupp/*.h) is named,
    and a bare `name.h` in its level table is include/qnsupp/name.h;
  - docs/driver.md: every source of driver/ (.c, .h, in
    any subfolder) is named, and every `name.c` or `name.h` it names exists
    there;
  - in docs/, a table row or line that says "not built yet" (or "not yet
    built", "not in the tree yet") names no file that exists, and in a table
    cell or line, nothing named after "later" or "as they land" exists.
Exits 1 and names each fault.

    doc_paths.py [--root DIR]
    doc_paths.py --self-test
"""
import argparse
import glob
import itertools
import os
import re
import sys
import tempfile

TREE_PATH = re.compile(
    r'\b((?:src|tests|include|docs|scripts|examples|bench|fuzz|abi|cmake)/'
    r'(?:[\w.*/-]|\{[\w.,*/-]+\})*)')
HEADER = re.compile(r'(?<![\w/])(qnsupp/\w+\.h)\b')
BARE_HEADER = re.compile(r'`(\w+\.h)`')
DRIVER_FILE = re.compile(r'`((?:[\w-]+/)*[\w-]+\.[ch])`')
UNBUILT = re.compile(r'not built yet|not yet built|not in the tree yet', re.I)
PENDING = re.compile(r'\blater\b|\bas they land\b', re.I)
ARCHITECTURE = os.path.join('docs', 'architecture.md')
DRIVER_PAGE = os.path.join('docs', 'driver.md')
DRIVER_DIR = 'driver'


def planned(root):
    rows = set()
    path = os.path.join(root, 'tests', 'tools', 'levels.txt')
    if not os.path.exists(path):
        return rows
    with open(path, encoding='utf-8') as f:
        for line in f:
            parts = line.split('#', 1)[0].split()
            if len(parts) == 3 and not any(c in parts[0] for c in '*?['):
                rows.add(parts[0])
    return rows


def expand(name):
    """The paths a name stands for: each {a,b} alternative taken in turn."""
    pieces = re.split(r'(\{[^}]*\})', name)
    choices = [p[1:-1].split(',') if p.startswith('{') else [p] for p in pieces]
    return [''.join(c) for c in itertools.product(*choices)]


def present(root, path):
    full = os.path.join(root, path)
    if '*' in path:
        return bool(glob.glob(full) or glob.glob(full + '.in'))
    return os.path.exists(full) or os.path.exists(full + '.in')


def names_in(text, rel, table_row):
    """Paths of the tree that a piece of text names."""
    names = []
    for m in TREE_PATH.findall(text):
        names.extend(expand(m.rstrip('.-')))
    names += ['include/' + m for m in HEADER.findall(text)]
    if rel == ARCHITECTURE and table_row:
        names += ['include/qnsupp/' + m for m in BARE_HEADER.findall(text)]
    return names


def units(line):
    """The pieces a claim applies to: a table row and its cells, or the line."""
    if line.lstrip().startswith('|'):
        return line, [c for c in line.strip().strip('|').split('|')], True
    return line, [line], False


def check(root):
    faults, waiting, seen = [], set(), 0
    expected = planned(root)
    texts = sorted(glob.glob(os.path.join(root, 'include', '**', '*.h'), recursive=True) +
                   glob.glob(os.path.join(root, 'include', '**', '*.h.in'), recursive=True) +
                   glob.glob(os.path.join(root, 'docs', '*.md')) +
                   [os.path.join(root, 'README.md')])
    contents = {}
    for text in texts:
        if not os.path.exists(text):
            continue
        rel = os.path.relpath(text, root)
        with open(text, encoding='utf-8') as f:
            contents[rel] = f.read()
        in_docs = rel.startswith('docs' + os.sep)
        for number, line in enumerate(contents[rel].splitlines(), 1):
            row, cells, table_row = units(line)
            for name in names_in(line, rel, table_row):
                seen += 1
                if present(root, name):
                    continue
                if name in expected:
                    waiting.add(name)
                    continue
                faults.append(f'{rel}:{number}: names {name}, which does not exist')
            if not in_docs:
                continue
            stale = []
            if UNBUILT.search(row):
                stale += names_in(row, rel, table_row)
            else:
                for cell in cells:
                    m = PENDING.search(cell)
                    if m:
                        stale += names_in(cell[m.end():], rel, table_row)
            for name in stale:
                if present(root, name):
                    faults.append(f'{rel}:{number}: says {name} is not built yet or comes '
                                  f'later, but it exists')

    architecture = contents.get(ARCHITECTURE)
    if architecture is not None:
        named = set(HEADER.findall(architecture))
        named |= {'qnsupp/' + h for line in architecture.splitlines()
                  if line.lstrip().startswith('|') for h in BARE_HEADER.findall(line)}
        for header in sorted(glob.glob(os.path.join(root, 'include', 'qnsupp', '*.h'))):
            if 'qnsupp/' + os.path.basename(header) not in named:
                faults.append(f'{ARCHITECTURE}: the level table does not name '
                              f'{os.path.relpath(header, root)}')

    driver = contents.get(DRIVER_PAGE)
    driver_root = os.path.join(root, DRIVER_DIR)
    if driver is not None:
        for path in sorted(glob.glob(os.path.join(driver_root, '**', '*.[ch]'), recursive=True)):
            sub = os.path.relpath(path, driver_root)
            if f'`{sub}`' not in driver and f'{DRIVER_DIR}/{sub}' not in driver:
                faults.append(f'{DRIVER_PAGE}: does not name the driver source {DRIVER_DIR}/{sub}')
        for number, line in enumerate(driver.splitlines(), 1):
            for sub in DRIVER_FILE.findall(line):
                if '/' in sub and sub.split('/', 1)[0] in ('qnsupp', 'examples'):
                    continue
                if not os.path.exists(os.path.join(driver_root, sub)):
                    faults.append(f'{DRIVER_PAGE}:{number}: names {sub}, which is not a '
                                  f'file of {DRIVER_DIR}')
    return faults, waiting, seen, len(contents)


def report(root):
    faults, waiting, seen, files = check(root)
    for m in faults:
        print(m, file=sys.stderr)
    for w in sorted(waiting):
        print(f'doc_paths: {w} is named and expected (level table), not in the tree yet')
    if not faults:
        print(f'doc_paths: {files} files, {seen} file names, all present or expected; '
              f'the maps are whole')
    return 1 if faults else 0


def self_test():
    """Runs the check on small trees with a known answer each."""
    base = {
        'include/qnsupp/a.h': '/* Source: src/a/a.cpp. */\n',
        'include/qnsupp/b.h': '',
        'src/a/a.cpp': '', 'src/a/a_more.cpp': '',
        'driver/main.c': '', 'driver/sample.h': '',
        'README.md': 'See docs/architecture.md and src/a/.\n',
        'docs/architecture.md':
            '| level | headers | sources |\n|---|---|---|\n'
            '| 1 | `a.h` | `src/a/{a,a_more}.cpp` |\n| 2 | `b.h` | `src/a/a*.cpp` |\n',
        'docs/driver.md': '| `main.c` | entry |\n| `sample.h` | structs |\n'
                                 'Uses `qnsupp/a.h`.\n',
    }
    cases = {
        'clean': ({}, 0),
        'a missing file': ({'README.md': 'See src/a/gone.cpp.\n'}, 1),
        'a missing brace alternative': (
            {'docs/architecture.md': base['docs/architecture.md'].replace('a_more', 'a_gone')}, 1),
        'a pattern that matches nothing': (
            {'docs/architecture.md': base['docs/architecture.md'].replace('a*.cpp', 'z*.cpp')}, 1),
        'a header missing from the level table': (
            {'docs/architecture.md': base['docs/architecture.md'].replace('`b.h`', '')}, 1),
        'a built family called not built yet': (
            {'docs/architecture.md': base['docs/architecture.md'].replace(
                '| 2 | `b.h`', '| 2 | not built yet: `b.h`')}, 1),
        'a built header promised for later': (
            {'docs/architecture.md': base['docs/architecture.md'].replace(
                '| 2 | `b.h`', '| 2 | later `b.h`')}, 1),
        'a header still to come, promised for later': (
            {'docs/architecture.md': base['docs/architecture.md'] + '| 3 | later `c.h` | |\n',
             'tests/tools/levels.txt': 'include/qnsupp/c.h 3 c\n'}, 0),
        'a driver source missing from its page': (
            {'driver/entry.c': ''}, 1),
        'a driver source in a subfolder missing from its page': (
            {'driver/odbc/entry.c': ''}, 1),
        'a driver page naming a file that is gone': (
            {'docs/driver.md': base['docs/driver.md'] + '| `gone.c` | x |\n'}, 1),
    }
    failed = 0
    for name, (changes, expected) in cases.items():
        tree = dict(base, **changes)
        with tempfile.TemporaryDirectory() as root:
            for path, text in tree.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                    f.write(text)
            faults = check(root)[0]
            if (1 if faults else 0) != expected:
                print(f'self-test "{name}": expected {"a fault" if expected else "none"}, '
                      f'got {faults or "none"}', file=sys.stderr)
                failed += 1
    print(f'doc_paths self-test: {len(cases) - failed} of {len(cases)} trees as expected')
    return 1 if failed else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.normpath(os.path.join(here, '..', '..')))
    parser.add_argument('--self-test', action='store_true')
    args = parser.parse_args()
    return self_test() if args.self_test else report(args.root)


if __name__ == '__main__':
    sys.exit(main())
