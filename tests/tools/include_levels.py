#!/usr/bin/env python3
"""Checks the include edges of the library's headers and sources.

Every file below src/ and include/ must have a level and a family in the
level table (tests/tools/levels.txt). An include must point to a file of the
same level or below, and the families, joined by their includes, must not
form a circle. Exits 1 and names each offending edge or circle, 2 when the
table or a file is missing.

    include_levels.py [--root DIR] [--table FILE]
    include_levels.py --self-test
"""
import argparse
import fnmatch
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SCANNED = ('.h', '.cpp', '.h.in')


def read_table(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 3 or not parts[1].isdigit():
                raise SystemExit(f'{path}:{number}: expected "pattern level family"')
            rows.append((parts[0], int(parts[1]), parts[2]))
    return rows


def classify(rows, path):
    for pattern, level, family in rows:
        if fnmatch.fnmatchcase(path, pattern):
            return level, family
    return None


def library_files(root):
    found = []
    for top in ('src', 'include'):
        for base, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(SCANNED):
                    found.append(os.path.relpath(os.path.join(base, name), root))
    return sorted(found)


def resolve(root, including, target, files):
    """The repository path an include names, or None for a system header."""
    candidates = [os.path.normpath(os.path.join(os.path.dirname(including), target)),
                  os.path.join('src', target), os.path.join('include', target)]
    for c in candidates:
        if c in files:
            return c
    return None


def find_circle(graph):
    """One circle of the family graph as a list of families, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                circle = visit(nxt)
                if circle:
                    return circle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            circle = visit(node)
            if circle:
                return circle
    return None


def check(root, table):
    rows = read_table(table)
    files = library_files(root)
    fileset = set(files)
    problems = []
    where = {}
    for path in files:
        c = classify(rows, path)
        if c is None:
            problems.append(f'{path}: not in the level table; add a row "{path} LEVEL FAMILY" '
                            f'to {os.path.relpath(table, root)} (see docs/architecture.md)')
        else:
            where[path] = c
    graph = {}
    edges = 0
    for path in files:
        if path not in where:
            continue
        level, family = where[path]
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quoted, name = m.group(1) == '"', m.group(2)
                target = resolve(root, path, name, fileset)
                if target is None:
                    if quoted or name.startswith('qnsupp'):
                        problems.append(f'{path}:{number}: includes "{name}", '
                                        'which is not a file of the library')
                    continue
                if target not in where:
                    continue  # reported above
                edges += 1
                to_level, to_family = where[target]
                if to_level > level:
                    problems.append(f'{path}:{number}: level {level} ({family}) includes '
                                    f'{target}, level {to_level} ({to_family}): '
                                    'includes point down only')
                if to_family != family:
                    graph.setdefault(family, set()).add(to_family)
    circle = find_circle(graph)
    if circle:
        problems.append('families include each other in a circle: ' + ' -> '.join(circle))
    for p in problems:
        print(p, file=sys.stderr)
    if not problems:
        print(f'include_levels: {len(files)} files, {edges} include edges, all pointing down')
    return 1 if problems else 0


def self_test():
    """Runs the check on small trees with a known answer each."""
    table = ('include/a.h 1 a\nsrc/a.cpp 1 a\ninclude/b.h 2 b\nsrc/b.cpp 2 b\n'
             'include/c.h 2 c\n')
    trees = {
        'clean': ({'include/a.h': '', 'include/b.h': '#include "a.h"\n',
                   'src/b.cpp': '#include "b.h"\n#include <stdio.h>\n'}, 0),
        'upward edge': ({'include/a.h': '#include "b.h"\n', 'include/b.h': ''}, 1),
        'circle on one level': ({'include/b.h': '#include "c.h"\n',
                                 'include/c.h': '#include "b.h"\n'}, 1),
        'file not in the table': ({'include/a.h': '', 'src/d.cpp': ''}, 1),
        'include of a missing file': ({'include/a.h': '#include "gone.h"\n'}, 1),
    }
    failed = 0
    for name, (tree, expected) in trees.items():
        with tempfile.TemporaryDirectory() as root:
            for path, text in tree.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as f:
                    f.write(text)
            with open(os.path.join(root, 'levels.txt'), 'w') as f:
                f.write(table)
            devnull = open(os.devnull, 'w')
            saved, sys.stderr, sys.stdout = (sys.stderr, sys.stdout), devnull, devnull
            try:
                got = check(root, os.path.join(root, 'levels.txt'))
            finally:
                sys.stderr, sys.stdout = saved
                devnull.close()
            if got != expected:
                print(f'self-test "{name}": expected {expected}, got {got}', file=sys.stderr)
                failed += 1
    print(f'include_levels self-test: {len(trees) - failed} of {len(trees)} trees as expected')
    return 1 if failed else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.normpath(os.path.join(here, '..', '..')))
    parser.add_argument('--table', default=os.path.join(here, 'levels.txt'))
    parser.add_argument('--self-test', action='store_true')
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not os.path.isfile(args.table):
        print(f'include_levels: no level table at {args.table}', file=sys.stderr)
        return 2
    return check(os.path.abspath(args.root), os.path.abspath(args.table))


if __name__ == '__main__':
    sys.exit(main())
