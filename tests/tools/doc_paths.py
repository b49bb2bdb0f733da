#!/usr/bin/env python3
"""Checks that the public headers and the README name only files that exist.

A path of the tree (src/..., tests/..., include/..., docs/..., scripts/...,
examples/..., bench/..., fuzz/..., abi/..., cmake/...) or a header named as
qnsupp/<name>.h must exist (a header may exist as its .h.in template). A
header that has an exact row in the level table (tests/tools/levels.txt) but
is not in the tree yet is reported as expected, not as an error: it belongs
to a family that is being built. Exits 1 and names each missing file.

    doc_paths.py [--root DIR]
"""
import argparse
import glob
import os
import re
import sys

TREE_PATH = re.compile(
    r'\b((?:src|tests|include|docs|scripts|examples|bench|fuzz|abi|cmake)/[\w./-]*[\w/])')
HEADER = re.compile(r'(?<![\w/])(qnsupp/\w+\.h)\b')


def planned(root):
    rows = set()
    with open(os.path.join(root, 'tests', 'tools', 'levels.txt'), encoding='utf-8') as f:
        for line in f:
            parts = line.split('#', 1)[0].split()
            if len(parts) == 3 and not any(c in parts[0] for c in '*?['):
                rows.add(parts[0])
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.normpath(os.path.join(here, '..', '..')))
    root = parser.parse_args().root
    expected = planned(root)
    texts = sorted(glob.glob(os.path.join(root, 'include', '**', '*.h'), recursive=True) +
                   glob.glob(os.path.join(root, 'include', '**', '*.h.in'), recursive=True) +
                   [os.path.join(root, 'README.md')])
    missing, waiting, seen = [], set(), 0
    for text in texts:
        rel = os.path.relpath(text, root)
        with open(text, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                names = [m for m in TREE_PATH.findall(line)]
                names += ['include/' + m for m in HEADER.findall(line)]
                for name in names:
                    seen += 1
                    path = os.path.join(root, name)
                    if os.path.exists(path) or os.path.exists(path + '.in'):
                        continue
                    if name in expected:
                        waiting.add(name)
                        continue
                    missing.append(f'{rel}:{number}: names {name}, which does not exist')
    for m in missing:
        print(m, file=sys.stderr)
    for w in sorted(waiting):
        print(f'doc_paths: {w} is named and expected (level table), not in the tree yet')
    if not missing:
        print(f'doc_paths: {len(texts)} files, {seen} file names, all present or expected')
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
