#!/usr/bin/env python3
"""Checks what the README and the guides name in backticks against the tree.

A span that is a path into the source tree (its first folder is one of the project's top-level
folders, checkout.py: a reader's own folders beside them are no part of it) must exist;
`<placeholder>` and `*` parts match any name; a path may be quoted (`"Z:$PWD/…"`). In a guide
with a worked example, a path into the example's plugin folder (`my-plugin/settings.toml`) must
exist in the example (docs/first-plugin); its shell blocks' paths there are what the guide's
commands make, which the walk of the guide runs. A span that is a command
(`bash scripts/x.sh`, `trevn check --exe …`, `build/wine-run.sh build/tools/x.exe …`, a
program of the table below) must name a script that exists and only options that program
accepts, read from the source that parses its command line. A lone option (`--game`) must be
accepted by one of the programs; a `TREVN_…` variable must be read somewhere in the code.
Paths below `build/` are outputs and paths of a game or user folder (`trevn/…`) are not in
the tree: both are left alone.

A code block whose first line is a comment "file: <path>" (`# file: my-plugin/plugin.toml`,
`// file: my-plugin/my_plugin.c`) shows that file of the guide's worked example folder
(EXAMPLES), and must be that file exactly, marker line included: CI builds and runs the files,
so a block that differs from its file would show the reader something CI never ran.

Usage: check_docs.py <source root> [--self-test]
"""

import glob
import os
import re
import sys

import checkout

# Each program the guides may run, and the sources that read its command line.
PROGRAMS = {
    "trevn": ["tools/trevn/*.cpp"],
    "TrevnManager": ["manager/entry/*.cpp"],
    "eu4": ["tests/standin/*.cpp"],
    "trevn_install": ["tools/install/*.cpp"],
    "trevn_plan": ["tools/plan/*.cpp"],
    "trevn_diagnose": ["tools/diagnose/*.cpp"],
    "trevn_start_benchmark": ["loader/benchmarks/start_benchmark.cpp"],
    "trevn_overlay_frame_benchmark": ["plugins/trevn-overlay/benchmarks/*.cpp"],
}
# Subcommands: the first word after the program must be one of these.
SUBCOMMANDS = {"trevn": {"gen", "check"}}
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".c", ".cmake", ".txt", ".sh", ".py", ".toml")

# Each guide whose code blocks show files, and the folder those files are in.
EXAMPLES = {"docs/plugin-authors.md": checkout.EXAMPLE_FOLDERS[0]}
FILE_MARKER = re.compile(r"^\s*(?:#|//)\s*file:\s*(\S+)\s*$")

OPTION = re.compile(r"^--[a-z][a-z0-9-]*")
LITERAL_OPTION = re.compile(r"\"(--[a-z][a-z0-9-]*)")
VARIABLE = re.compile(r"^(TREVN_[A-Z0-9_]+)(=.*)?$")


class Tree:
    def __init__(self, root):
        self.root = root
        self.top = {name for name in checkout.project_entries(root) if not name.startswith(".")}
        self.example_names = checkout.example_names(root)
        self.options = {}
        for program, patterns in PROGRAMS.items():
            found = set()
            for pattern in patterns:
                for path in glob.glob(os.path.join(root, pattern)):
                    with open(path, encoding="utf-8", errors="replace") as source:
                        found.update(LITERAL_OPTION.findall(source.read()))
            self.options[program] = found
        self.all_options = set().union(*self.options.values())
        self._code = None

    def code(self):
        """Every source text of the tree but the guides, for variable names; the worked
        examples the guides show count, as CI runs them."""
        if self._code is None:
            parts = []
            examples = [os.path.join(self.root, folder) for folder in EXAMPLES.values()]
            docs = os.path.join(self.root, "docs")
            for top in sorted(self.top):
                if not os.path.isdir(os.path.join(self.root, top)):
                    continue
                for folder, dirs, files in os.walk(os.path.join(self.root, top)):
                    dirs[:] = [d for d in dirs if not d.startswith(".")]
                    if folder == docs:
                        dirs[:] = [d for d in dirs if os.path.join(folder, d) in examples]
                        continue
                    for name in files:
                        if name.endswith(SOURCE_SUFFIXES):
                            with open(os.path.join(folder, name), encoding="utf-8",
                                      errors="replace") as source:
                                parts.append(source.read())
            self._code = "\n".join(parts)
        return self._code

    def path_problem(self, token, example=None):
        """None when the token is no tree path or names one that exists; else the problem.
        With example (the folder of a guide's worked example), a path into the example's
        plugin folder is looked for there."""
        path = token.strip("\"'")
        for prefix in ("Z:$PWD/", "$PWD/", "./"):
            if path.startswith(prefix):
                path = path[len(prefix):]
        path = path.rstrip(".,;:)")
        if "/" not in path or "\\" in path or "://" in path or "…" in path or "$" in path:
            return None
        first = path.split("/", 1)[0]
        where = self.root
        if example and first in self.example_names:
            where = os.path.join(self.root, example)
        elif first not in self.top and first != "*":
            return None
        pattern = re.sub(r"<[^>]*>", "*", path)
        if "<" in pattern or ">" in pattern:
            return None
        if glob.glob(os.path.join(where, pattern)):
            return None
        return f"no {path} in " + (example if where != self.root else "the tree")


def spans(text):
    """The backticked spans of a Markdown text, with the lines of sh code blocks: (line, span,
    whether it is a shell block's line)."""
    found = []
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            if fence is None:
                fence = stripped[3:].strip()
            else:
                fence = None
            continue
        if fence is not None:
            if fence in ("sh", "bash"):
                command = line.split("#", 1)[0].strip()
                if command:
                    found.append((number, command, True))
            continue
        found.extend((number, span, False) for span in re.findall(r"`([^`]+)`", line))
    return found


def blocks(text):
    """The fenced code blocks of a Markdown text: (line of the opening fence, lines)."""
    found = []
    opened = None
    lines = []
    for number, line in enumerate(text.splitlines(), 1):
        if line.strip().startswith("```"):
            if opened is None:
                opened, lines = number, []
            else:
                found.append((opened, lines))
                opened = None
            continue
        if opened is not None:
            lines.append(line)
    return found


def block_problems(tree, text, folder):
    """The problems of the blocks that show a file of `folder` (relative to the tree)."""
    problems = []
    for number, lines in blocks(text):
        marker = FILE_MARKER.match(lines[0]) if lines else None
        if not marker:
            continue
        shown = f"{folder}/{marker.group(1)}"
        path = os.path.join(tree.root, shown)
        if not os.path.isfile(path):
            problems.append((number, f"no {shown} in the tree"))
            continue
        with open(path, encoding="utf-8") as source:
            file_lines = source.read().splitlines()
        if file_lines == lines:
            continue
        differ = next((i for i, (a, b) in enumerate(zip(file_lines, lines)) if a != b),
                      min(len(file_lines), len(lines)))
        problems.append((number, f"the block differs from {shown} at its line {differ + 1}"))
    return problems


def program_of(word):
    name = os.path.basename(word)
    if name.endswith(".exe"):
        name = name[:-4]
    return name


def command_problems(tree, words):
    """The problems of a span read as a command; words[0] is its program."""
    problems = []
    if words[0] == "bash" and len(words) > 1:
        script = words[1]
        problem = tree.path_problem(script)
        if problem:
            return [problem]
        if tree.path_problem(script) is None and os.path.isfile(os.path.join(tree.root, script)):
            with open(os.path.join(tree.root, script), encoding="utf-8") as source:
                text = source.read()
            for word in words[2:]:
                option = OPTION.match(word)
                if option and option.group(0) not in text:
                    problems.append(f"{script} takes no {option.group(0)}")
        return problems
    if words[0].endswith("wine-run.sh") and len(words) > 1:
        words = words[1:]
    program = program_of(words[0])
    if program not in tree.options:
        if words[0].endswith(".exe"):
            problems.append(f"{words[0]}: a program the docs check has no sources for")
        return problems
    accepted = tree.options[program]
    subcommands = SUBCOMMANDS.get(program)
    if subcommands and len(words) > 1 and not words[1].startswith(("-", "<", "[")):
        if words[1] not in subcommands:
            problems.append(f"{program} has no command {words[1]}")
    for word in words[1:]:
        option = OPTION.match(word.lstrip("["))
        if option and option.group(0) not in accepted:
            problems.append(f"{program} takes no {option.group(0)}")
    for word in words:
        problem = tree.path_problem(word)
        if problem:
            problems.append(problem)
    return problems


def span_problems(tree, span, example=None):
    words = span.split()
    # Variables set for one command (`WINEDLLOVERRIDES=... ../wine-run.sh eu4.exe ...`).
    while len(words) > 1 and re.match(r"^[A-Z][A-Z0-9_]*=", words[0]):
        words = words[1:]
    if not words:
        return []
    if words[0] == "bash" or words[0].endswith(".exe") or words[0].endswith("wine-run.sh") or \
            program_of(words[0]) in tree.options:
        return command_problems(tree, words)
    if OPTION.match(words[0]):
        options = [OPTION.match(word.lstrip("[")) for word in words]
        return [f"no program takes {option.group(0)}" for option in options
                if option and option.group(0) not in tree.all_options]
    variable = VARIABLE.match(span)
    if variable:
        name = variable.group(1)
        if re.search(r"\b" + re.escape(name) + r"\b", tree.code()) is None:
            return [f"the code reads no {name}"]
        return []
    problems = []
    for word in words:
        problem = tree.path_problem(word, example)
        if problem:
            problems.append(problem)
    return problems


def text_problems(tree, text, example=None):
    """The problems of a text's spans: (line, span, problem). The prose's paths into the worked
    example (of folder example) are looked for there."""
    return [(number, span, problem) for number, span, shell in spans(text)
            for problem in span_problems(tree, span, None if shell else example)]


def check_text(tree, name, text):
    problems = [f"{name}:{number}: `{span}`: {problem}"
                for number, span, problem in text_problems(tree, text, EXAMPLES.get(name))]
    if name in EXAMPLES:
        folder = EXAMPLES[name]
        problems.extend(f"{name}:{number}: {problem}"
                        for number, problem in block_problems(tree, text, folder))
        # The other way round as well: CI runs every file there, so the guide shows each.
        shown = {FILE_MARKER.match(lines[0]).group(1) for _, lines in blocks(text)
                 if lines and FILE_MARKER.match(lines[0])}
        for here, _, files in os.walk(os.path.join(tree.root, folder)):
            for file in files:
                relative = os.path.relpath(os.path.join(here, file),
                                           os.path.join(tree.root, folder)).replace(os.sep, "/")
                if relative not in shown:
                    problems.append(f"{name}: no block shows {folder}/{relative}")
    return problems


def self_test(tree):
    """The checker against spans whose answers are known, so that it cannot pass by checking
    nothing."""
    cases = [
        ("`include/trevn/trevn.h`", []),
        ("`plugins/<plugin id>/settings.toml`", []),
        ("`*/benchmarks/`", []),
        ("`include/trevn/nothing.h`", ["no include/trevn/nothing.h in the tree"]),
        ("`trevn/crashes/<date>.txt` `build/none/x.png`", []),
        ("`bash scripts/run.sh`", []),
        ("`bash scripts/nothing.sh`", ["no scripts/nothing.sh in the tree"]),
        ("`trevn check [--exe <eu4.exe>] <plugin folder>`", []),
        ("`trevn check --nothing <plugin folder>`", ["trevn takes no --nothing"]),
        ("`trevn lint <plugin folder>`", ["trevn has no command lint"]),
        ("`build/wine-run.sh build/tools/trevn_plan.exe Z:$PWD/samples/game --user x`", []),
        ("`build/wine-run.sh build/tools/trevn_plan.exe Z:$PWD/samples/nogame`",
         ["no samples/nogame in the tree"]),
        ("`eu4.exe --frames N --until TEXT`", []),
        ("`eu4.exe --frame N`", ["eu4 takes no --frame"]),
        ("`WINEDLLOVERRIDES=version=n,b ../wine-run.sh eu4.exe --frame 10`",
         ["eu4 takes no --frame"]),
        ("`--check-package`", []),
        ("`--no-such-option`", ["no program takes --no-such-option"]),
        ("`TREVN_BENCHMARK=with:<plugin id>`", []),
        ("`TREVN_NOTHING_AT_ALL`", ["the code reads no TREVN_NOTHING_AT_ALL"]),
        ("```sh\nbash scripts/nothing.sh   # a comment\n```", ["no scripts/nothing.sh in the tree"]),
        ('`build/wine-run.sh build/tools/trevn_plan.exe "Z:$PWD/samples/nogame"`',
         ["no samples/nogame in the tree"]),
    ]
    # In a guide with a worked example, its prose's paths into the example's plugin folder are
    # the example's; its commands' are what they make.
    example = EXAMPLES["docs/plugin-authors.md"]
    example_cases = [
        ("`my-plugin/settings.toml` `my-plugin/translations/fr.toml`", []),
        ("`my-plugin/nothing.toml`", [f"no my-plugin/nothing.toml in {example}"]),
        ("```sh\ncmake -E tar cf x.zip --format=zip my-plugin/nothing.toml\n```", []),
        ("`include/trevn/nothing.h`", ["no include/trevn/nothing.h in the tree"]),
    ]
    failures = 0
    for text, expected, within in [(text, expected, None) for text, expected in cases] + \
            [(text, expected, example) for text, expected in example_cases]:
        got = [problem for _, _, problem in text_problems(tree, text, within)]
        if got != expected:
            failures += 1
            print(f"self-test: {text!r}: expected {expected}, got {got}")

    # Blocks that show a file of the worked example: the file's own text passes; a changed
    # line, a line more or less, or a file that is not there do not.
    folder = "docs/first-plugin"
    with open(os.path.join(tree.root, folder, "my-plugin", "plugin.toml"), encoding="utf-8") as f:
        manifest = f.read().splitlines()
    changed = [line.replace('"1.0.0"', '"1.0.1"') for line in manifest]

    def block(lines, fence="toml"):
        return "Text.\n\n```" + fence + "\n" + "\n".join(lines) + "\n```\n"

    block_cases = [
        (block(manifest), []),
        (block(["# an ordinary comment"] + manifest[1:]), []),
        (block(changed),
         [(3, f"the block differs from {folder}/my-plugin/plugin.toml at its line "
              f"{next(i for i, line in enumerate(manifest) if '1.0.0' in line) + 1}")]),
        (block(manifest[:-1]),
         [(3, f"the block differs from {folder}/my-plugin/plugin.toml at its line "
              f"{len(manifest)}")]),
        (block(manifest + [""]),
         [(3, f"the block differs from {folder}/my-plugin/plugin.toml at its line "
              f"{len(manifest) + 1}")]),
        (block(["// file: my-plugin/nothing.c", "int x;"], "c"),
         [(3, f"no {folder}/my-plugin/nothing.c in the tree")]),
    ]
    for text, expected in block_cases:
        got = block_problems(tree, text, folder)
        if got != expected:
            failures += 1
            print(f"self-test: {text!r}: expected {expected}, got {got}")
    return failures


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    tree = Tree(root)
    missing = [program for program, options in tree.options.items() if not options]
    if missing:
        print("no options found for: " + ", ".join(missing))
        return 1
    if "--self-test" in sys.argv[2:]:
        failures = self_test(tree)
        print(f"self-test: {failures} failure(s)")
        return 1 if failures else 0
    files = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    problems = []
    for path in files:
        with open(path, encoding="utf-8") as doc:
            problems.extend(check_text(tree, os.path.relpath(path, root), doc.read()))
    for problem in problems:
        print(problem)
    print(f"{len(files)} file(s) checked, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
