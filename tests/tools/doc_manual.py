#!/usr/bin/env python3
"""Checks the reference manual: every exported symbol has a man page and a whole contract.

Runs doxygen with docs/Doxyfile on the tree (its HTML, man pages and XML go
to a scratch folder) and then holds what it made to the export list,
src/libqnsupp.map:
  - doxygen printed no warning (an undocumented parameter or result of a
    documented function, a \\param naming no parameter, a malformed
    command) and exited 0;
  - every exported symbol has its page man3/<symbol>.3 (a link page names
    a page that exists) and a comment, and
    every exported function a brief summary;
  - every exported function documents each of its parameters with a
    \\param that gives its direction ([in], [out] or [in,out]), and, unless
    it returns void, its result with \\return or \\retval.
Every exported symbol is held to all of the above; there is no list of
exceptions.
Without doxygen the check cannot run: it fails when CI is set (CI installs
doxygen from scripts/packages-test.txt) and is reported as skipped (exit 77)
otherwise. Exits 1 and names each fault.

    doc_manual.py [--root DIR] [--doxygen PATH] [--out DIR]
    doc_manual.py --self-test [--doxygen PATH]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SKIP = 77
MAP_SYMBOL = re.compile(r'^\s*([A-Za-z_]\w*)\s*;')


def exported(root):
    """The symbols of the version script, in order."""
    names = []
    text = open(os.path.join(root, 'src', 'libqnsupp.map'), encoding='utf-8').read()
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    for line in text.split('\n'):
        m = MAP_SYMBOL.match(line)
        if m and m.group(1) not in ('global', 'local'):
            names.append(m.group(1))
    return names


def run_doxygen(root, doxygen, out):
    env = dict(os.environ, QN_DOCS_OUT=out, QN_DOCS_VERSION='check')
    proc = subprocess.run([doxygen, os.path.join('docs', 'Doxyfile')], cwd=root, env=env,
                          capture_output=True, text=True)
    return proc.returncode, proc.stdout + proc.stderr


def text_of(element):
    return ''.join(element.itertext()).strip() if element is not None else ''


def members(xml_dir):
    """Maps each documented global name to a description of its documentation."""
    result = {}
    for name in sorted(os.listdir(xml_dir)):
        if not (name.startswith('group__') or name.endswith('_8h.xml')) or not name.endswith('.xml'):
            continue
        tree = ET.parse(os.path.join(xml_dir, name))
        for m in tree.iter('memberdef'):
            n = m.findtext('name')
            brief = text_of(m.find('briefdescription'))
            detail = m.find('detaileddescription')
            info = result.setdefault(n, {'kind': m.get('kind'), 'brief': '', 'params': [],
                                         'documented': {}, 'returns': False, 'type': ''})
            info['brief'] = info['brief'] or brief
            info['detail'] = info.get('detail') or text_of(detail)
            info['type'] = text_of(m.find('type'))
            info['params'] = [text_of(p.find('declname')) for p in m.findall('param')
                              if p.find('declname') is not None]
            if detail is None:
                continue
            for plist in detail.iter('parameterlist'):
                if plist.get('kind') == 'retval':
                    info['returns'] = True
                    continue
                if plist.get('kind') != 'param':
                    continue
                for item in plist.findall('parameteritem'):
                    for pn in item.iter('parametername'):
                        info['documented'][text_of(pn)] = pn.get('direction') or ''
            for ss in detail.iter('simplesect'):
                if ss.get('kind') == 'return':
                    info['returns'] = True
    return result


def check(root, doxygen, out):
    faults = []
    status, log = run_doxygen(root, doxygen, out)
    warnings = []
    for l in log.split('\n'):
        if re.search(r'\b(warning|error):', l) and l not in warnings:
            warnings.append(l)
    for w in warnings:
        faults.append('doxygen: ' + w.replace(root + os.sep, ''))
    if status != 0:
        faults.append('doxygen exited with status %d' % status)
    xml_dir = os.path.join(out, 'xml')
    man_dir = os.path.join(out, 'man', 'man3')
    if not os.path.isdir(xml_dir) or not os.path.isdir(man_dir):
        faults.append('doxygen made no XML or no man3 folder in %s' % out)
        return faults
    docs = members(xml_dir)
    symbols = exported(root)
    for name in symbols:
        page = os.path.isfile(os.path.join(man_dir, name + '.3'))
        info = docs.get(name)
        documented = bool(info and (info['brief'] or info['detail']))
        if not page:
            faults.append('%s: no man page man3/%s.3' % (name, name))
        else:
            with open(os.path.join(man_dir, name + '.3'), encoding='utf-8') as f:
                first = f.readline().split()
            if first[:1] == ['.so'] and not os.path.isfile(os.path.join(man_dir, '..', first[1])):
                faults.append('%s: man3/%s.3 sources %s, which is not there' % (name, name, first[1]))
        if not documented:
            faults.append('%s: not documented' % name)
            continue
        if info['kind'] != 'function':
            continue
        if not info['brief']:
            faults.append('%s: no \\brief summary' % name)
        for p in info['params']:
            if p not in info['documented']:
                faults.append('%s: parameter %s has no \\param' % (name, p))
            elif info['documented'][p] not in ('in', 'out', 'inout'):
                faults.append('%s: \\param %s gives no direction ([in], [out] or [in,out])'
                              % (name, p))
        if info['type'] != 'void' and not info['returns']:
            faults.append('%s: result (%s) has no \\return or \\retval' % (name, info['type']))
    return faults


def find_doxygen(hint):
    if hint and os.path.isfile(hint) and os.access(hint, os.X_OK):
        return hint
    return shutil.which('doxygen')


SELF_TEST_HEADER = '''/**
 * \\defgroup qnsupp_demo qnsupp/demo.h - a family for the self-test.
 * @{
 */
#define QN_API
/**
 * \\brief Whole.
 * \\param[in] a the first.
 * \\param[out] b the second.
 * \\return the sum.
 */
QN_API int demo_whole(int a, int *b);
/**
 * \\brief Its second parameter has no \\\\param.
 * \\param[in] a the first.
 * \\return the sum.
 */
QN_API int demo_no_param(int a, int b);
/**
 * \\brief Its parameter has no direction.
 * \\param a the first.
 * \\return the sum.
 */
QN_API int demo_no_direction(int a);
/**
 * \\brief Its result is not described.
 * \\param[in] a the first.
 */
QN_API int demo_no_return(int a);
/* Not documented. */
QN_API void demo_undocumented(void);
/** @} */
'''
SELF_TEST_MAP = '''{
  global:
    demo_whole;
    demo_no_param;
    demo_no_direction;
    demo_no_return;
    demo_undocumented;
  local:
    *;
};
'''
SELF_TEST_EXPECTED = [
    'demo_no_param: parameter b has no \\param',
    'demo_no_direction: \\param a gives no direction ([in], [out] or [in,out])',
    'demo_no_return: result (int) has no \\return or \\retval',
    'demo_undocumented: no man page man3/demo_undocumented.3',
    'demo_undocumented: not documented',
]


def self_test(doxygen, doxyfile):
    """Builds a small tree with one fault of each kind and expects each to be named."""
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, 'tree')
        for d in ('include/qnsupp', 'src', 'docs'):
            os.makedirs(os.path.join(root, d))
        shutil.copy(doxyfile, os.path.join(root, 'docs', 'Doxyfile'))
        with open(os.path.join(root, 'include', 'qnsupp', 'demo.h'), 'w') as f:
            f.write(SELF_TEST_HEADER)
        with open(os.path.join(root, 'src', 'libqnsupp.map'), 'w') as f:
            f.write(SELF_TEST_MAP)
        faults = check(root, doxygen, os.path.join(tmp, 'out'))
    ok = True
    for e in SELF_TEST_EXPECTED:
        if e not in faults:
            print('self-test: fault not reported: %s' % e)
            ok = False
    named = [f for f in faults if f.startswith('demo_whole')]
    if named:
        print('self-test: faults reported for a whole contract: %s' % named)
        ok = False
    if not any(f.startswith('doxygen: ') and 'demo_no_param' in f for f in faults):
        print('self-test: doxygen\'s warning on the missing \\param was not reported')
        ok = False
    print('self-test %s (%d faults seen)' % ('passed' if ok else 'FAILED', len(faults)))
    if not ok:
        for f in faults:
            print('  seen: ' + f)
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument('--root', default=os.path.join(here, '..', '..'))
    ap.add_argument('--doxygen', help='the doxygen program (default: found on PATH)')
    ap.add_argument('--out', help='scratch folder for the manual (default: a temporary one)')
    ap.add_argument('--self-test', action='store_true')
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    doxygen = find_doxygen(args.doxygen)
    if not doxygen:
        if os.environ.get('CI'):
            print('doxygen is not installed; CI must install it (scripts/packages-test.txt)')
            return 1
        print('skipped: doxygen is not installed (scripts/packages-test.txt lists it)')
        return SKIP
    if args.self_test:
        return self_test(doxygen, os.path.join(root, 'docs', 'Doxyfile'))
    if args.out:
        shutil.rmtree(args.out, ignore_errors=True)
        os.makedirs(args.out)
        faults = check(root, doxygen, os.path.abspath(args.out))
    else:
        with tempfile.TemporaryDirectory() as out:
            faults = check(root, doxygen, out)
    for f in faults:
        print(f)
    symbols = exported(root)
    print('%d exported symbols: %d faults' % (len(symbols), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
