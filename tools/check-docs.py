#!/usr/bin/env python3
"""Checks the documentation's links and the files it names.

  tools/check-docs.py [ROOT]     (ROOT: the repository's top folder, default: the
                                  folder above this script)

Reads ROOT/README.md and every ROOT/docs/*.md and fails (exit 1), naming file and
line, when
- a relative link [text](path) or [text](path#anchor) or [text](#anchor) names a
  file or folder that does not exist, or a heading that the linked Markdown file
  does not have (anchors as GitHub makes them from headings);
- a word in backticks (inline or in a fenced block) that begins with one of ROOT's
  own top-level files or folders names nothing there: `scripts/test.sh`,
  `demo/src/web/web_admission.*` (a pattern must match something);
  `<placeholder>` parts match any name. Words under build folders are left alone:
  they name what a build makes.
"""
import glob
import os
import re
import sys

LINK = re.compile(r'(?<!!)\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')
FENCE = re.compile(r'^\s*(```|~~~)')
CODE_SPAN = re.compile(r'(`+)(.+?)\1')


def slug(text):
    """The anchor GitHub gives a heading's text."""
    text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', text)  # a link's text only
    text = text.replace('`', '').strip().lower()
    kept = ''.join(c for c in text if c.isalnum() or c in ' -_')
    return kept.replace(' ', '-')


def read_lines(path):
    with open(path, encoding='utf-8') as f:
        return f.read().split('\n')


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        found = set()
        fenced = False
        for line in read_lines(path):
            if FENCE.match(line):
                fenced = not fenced
                continue
            m = None if fenced else HEADING.match(line)
            if not m:
                continue
            base = slug(m.group(2))
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else '%s-%d' % (base, n))
        cache[path] = found
    return cache[path]


def top_level(root):
    names = set()
    for name in os.listdir(root):
        if name.startswith('.git') or name.startswith('build'):
            continue
        names.add(name)
    return names


def names_something(root, word):
    pattern = re.sub(r'<[^>/]*>', '*', word)
    if any(c in pattern for c in '*?['):
        return bool(glob.glob(os.path.join(root, pattern)))
    return os.path.exists(os.path.join(root, pattern))


def path_words(code, tops):
    for word in code.split():
        word = word.strip('"\'(),;:')
        if word.startswith('./'):
            word = word[2:]
        first = word.split('/', 1)[0]
        if first in tops and (first != word or '.' in word):
            yield word


def check_file(root, rel, tops, problems):
    path = os.path.join(root, rel)
    here = os.path.dirname(path)
    fenced = False
    for number, line in enumerate(read_lines(path), 1):
        where = '%s:%d' % (rel, number)
        if FENCE.match(line):
            fenced = not fenced
            continue
        spans = [line] if fenced else [m.group(2) for m in CODE_SPAN.finditer(line)]
        for code in spans:
            for word in path_words(code, tops):
                if not names_something(root, word):
                    problems.append('%s: `%s` names no file of the repository' % (where, word))
        if fenced:
            continue
        prose = CODE_SPAN.sub('', line)
        for m in LINK.finditer(prose):
            target = m.group(1)
            if re.match(r'^[a-zA-Z][a-zA-Z0-9+.-]*:', target):
                continue  # http:, https:, mailto: ...
            file_part, _, anchor = target.partition('#')
            linked = os.path.normpath(os.path.join(here, file_part)) if file_part else path
            if not os.path.exists(linked):
                problems.append('%s: link to %s: no such file' % (where, target))
                continue
            if anchor:
                if not linked.endswith('.md') or os.path.isdir(linked):
                    problems.append('%s: link to %s: an anchor into a file that is not Markdown' % (where, target))
                elif anchor not in anchors(linked):
                    problems.append('%s: link to %s: no such heading' % (where, target))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), '..'))
    files = []
    if os.path.exists(os.path.join(root, 'README.md')):
        files.append('README.md')
    docs = os.path.join(root, 'docs')
    if os.path.isdir(docs):
        files += sorted('docs/' + n for n in os.listdir(docs) if n.endswith('.md'))
    if not files:
        print('check-docs: no README.md and no docs/*.md under %s' % root)
        return 1
    tops = top_level(root)
    problems = []
    for rel in files:
        check_file(root, rel, tops, problems)
    for p in problems:
        print(p)
    if problems:
        print('check-docs: %d problem(s) in %d file(s)' % (len(problems), len(files)))
        return 1
    print('check-docs: %d file(s), every link and named file found' % len(files))
    return 0


if __name__ == '__main__':
    sys.exit(main())
