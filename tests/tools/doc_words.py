#!/usr/bin/env python3
"""Checks that rewriting the header comments as Doxygen comments lost no word.

Compares the public headers (include/qnsupp.h, include/qnsupp/*.h) of an old
git revision with those of a newer one (the working tree by default). For
every header present in both, and again for the comment just above each
exported function (keyed by the function's name), every word of the old
comments must appear in the new ones at least as often. Words are runs of
letters, digits and underscores; punctuation, spacing and line breaks do not
count, and neither do Doxygen's commands, except where a command stands for
a word it replaced:
  \\param[in] counts as the word "in", \\param[out] as "out", \\param[in,out]
  as "in" and "out"; \\return, \\returns and \\retval each count as "Returns";
  \\pre counts as "Requires".
"Returns" and "Return" are one word for this count, as are "Requires",
"Requirements" and "Requirement".

The code outside the comments must be the same token for token: only comments
may change. Exits 1 and names each header or function with the words it lost,
with how many of each, and each header whose code changed.

    doc_words.py OLD_REV [--new NEW_REV] [--root DIR]
    doc_words.py --self-test
"""
import argparse
import collections
import os
import re
import subprocess
import sys

COMMENT = re.compile(r'/\*.*?\*/|//[^\n]*', re.S)
WORD = re.compile(r'[A-Za-z0-9_]+')
# A Doxygen command: \name or @name, with a [direction] for \param.
COMMAND = re.compile(r'[\\@](param)(\[[a-z, ]*\])?|[\\@](returns?|retval|pre)\b|[\\@]([a-z]+)\b|@[{}]')
SAME = {'Return': 'Returns', 'Requirements': 'Requires', 'Requirement': 'Requires'}
EXPORTED = re.compile(r'\bQN_API\b[^;(]*?\b(\w+)\s*\(', re.S)


def words_of(comment):
    """The word count of one comment, commands read as the words they stand for."""
    count = collections.Counter()

    def command(m):
        if m.group(1):
            direction = (m.group(2) or '').strip('[]').replace(' ', '')
            for d in direction.split(','):
                if d:
                    count[d] += 1
        elif m.group(3):
            count['Requires' if m.group(3) == 'pre' else 'Returns'] += 1
        return ' '
    text = COMMAND.sub(command, comment)
    for w in WORD.findall(text):
        count[SAME.get(w, w)] += 1
    return count


def comments(source):
    return [m.group(0) for m in COMMENT.finditer(source)]


def function_comments(source):
    """Maps each exported function to the word count of the comment just above it."""
    result = {}
    for m in EXPORTED.finditer(source):
        before = source[:m.start()].rstrip()
        if not before.endswith('*/'):
            continue
        start = before.rfind('/*')
        result[m.group(1)] = words_of(before[start:])
    return result


def file_words(source):
    total = collections.Counter()
    for c in comments(source):
        total += words_of(c)
    return total


def code_of(source):
    return ' '.join(COMMENT.sub(' ', source).split())


def lost(old, new):
    return {w: n - new.get(w, 0) for w, n in old.items() if new.get(w, 0) < n}


def compare(old_files, new_files):
    """old_files, new_files: dicts path -> text. Returns the list of faults."""
    faults = []
    for path in sorted(old_files):
        if path not in new_files:
            continue
        old, new = old_files[path], new_files[path]
        if code_of(old) != code_of(new):
            faults.append('%s: code outside the comments changed' % path)
        missing = lost(file_words(old), file_words(new))
        if missing:
            faults.append('%s: words lost: %s' % (path, describe(missing)))
        new_fn = function_comments(new)
        for name, words in sorted(function_comments(old).items()):
            missing = lost(words, new_fn.get(name, collections.Counter()))
            if missing:
                faults.append('%s: %s: words lost: %s' % (path, name, describe(missing)))
    return faults


def describe(missing):
    return ', '.join('%s%s' % (w, '' if n == 1 else ' x%d' % n) for w, n in sorted(missing.items()))


def git(root, *args):
    return subprocess.run(['git', '-C', root] + list(args), check=True, capture_output=True,
                          text=True).stdout


def headers_at(root, rev):
    if rev is None:
        files = {}
        for d, _, names in os.walk(os.path.join(root, 'include')):
            for n in names:
                if n.endswith('.h'):
                    p = os.path.join(d, n)
                    with open(p, encoding='utf-8') as f:
                        files[os.path.relpath(p, root)] = f.read()
        return files
    names = git(root, 'ls-tree', '-r', '--name-only', rev, '--', 'include').split()
    return {n: git(root, 'show', '%s:%s' % (rev, n)) for n in names if n.endswith('.h')}


def self_test():
    old = {'a.h': '/* Sums. x: in, required. Returns the sum. Posts nothing. */\n'
                  'QN_API int f(int x);\n'}
    kept = {'a.h': '/**\n * \\brief Sums.\n * \\param[in] x required.\n'
                   ' * \\return the sum.\n *\n * Posts nothing.\n */\nQN_API int f(int x);\n'}
    dropped = {'a.h': '/**\n * \\brief Sums.\n * \\param[in] x required.\n'
                      ' * \\return the sum.\n */\nQN_API int f(int x);\n'}
    moved = {'a.h': '/* Posts nothing. */\n/** \\brief Sums. \\param[in] x required.'
                    ' \\return the sum. */\nQN_API int f(int x);\n'}
    no_direction = {'a.h': '/** \\brief Sums. \\param x required. \\return the sum.'
                           ' Posts nothing. */\nQN_API int f(int x);\n'}
    ok = True
    if compare(old, kept):
        print('self-test: a faithful rewrite was reported: %s' % compare(old, kept))
        ok = False
    faults = compare(old, dropped)
    if not any('a.h: words lost: Posts, nothing' == f for f in faults) or \
       not any('f: words lost: Posts, nothing' in f for f in faults):
        print('self-test: dropped words not reported: %s' % faults)
        ok = False
    faults = compare(old, moved)
    if faults != ['a.h: f: words lost: Posts, nothing']:
        print('self-test: words moved to another comment not reported: %s' % faults)
        ok = False
    if compare(old, no_direction) != ['a.h: words lost: in', 'a.h: f: words lost: in']:
        print('self-test: a lost direction not reported: %s' % compare(old, no_direction))
        ok = False
    code = {'a.h': kept['a.h'].replace('int x', 'long x')}
    if compare(old, code) != ['a.h: code outside the comments changed']:
        print('self-test: a changed declaration not reported: %s' % compare(old, code))
        ok = False
    print('self-test %s' % ('passed' if ok else 'FAILED'))
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('old', nargs='?', help='git revision holding the old comments')
    ap.add_argument('--new', help='git revision holding the new comments (default: the work tree)')
    ap.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    ap.add_argument('--self-test', action='store_true')
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    if not args.old:
        ap.error('an old revision is required')
    root = os.path.abspath(args.root)
    old = headers_at(root, args.old)
    new = headers_at(root, args.new)
    faults = compare(old, new)
    for f in faults:
        print(f)
    n_fn = sum(len(function_comments(t)) for t in old.values())
    print('%d headers, %d function comments compared: %d faults' %
          (len([p for p in old if p in new]), n_fn, len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
