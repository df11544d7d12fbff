#!/usr/bin/env python3
"""Types the plugin authors' guide as a reader does, after the README's main command.

    walk_guide.py <source root> <build folder> <work folder> [<name>]

The folder "EU4 tools/trevn" of the work folder stands for the reader's repository after
`bash scripts/run.sh`, in a folder whose path holds a blank, as many readers' do: each of the
project's top-level entries of the source tree (checkout.py) and each entry of the build folder
is linked in, and build/sample-game is laid out by the main command's own code
(scripts/sample-game.sh): a link to a game folder on the Wine prefix's C: drive, where Steam
puts the game, "Europa Universalis IV (<name>)" ("guide walk" unless given: walks at once
each have their own). What the reader keeps in his own clone (his `my-plugin/`, its zip, also
when he committed them) is neither linked nor touched: whatever the guide writes lands in the
work folder alone. Then the guide's code blocks, in order:

- a block whose first line is "# file: <path>" or "// file: <path>" and that is no shell
  block is a file the reader writes at that point: it is written into the repository then,
  into a folder a command typed before it made (a file whose folder no command made ends the
  walk: the guide left out the step that makes it);
- each line of a shell block (sh, bash) is typed into one shell, which all blocks share, so
  that the folder and variables carry over from one block to the next; the first line that
  exits with a code other than 0 ends the walk, naming its block and line;
- a block without a language (or "text") after a shell block is what that block prints: its
  lines must come, in this order, in the block's output. In a quoted line "…" stands for any
  text, and so do the parts that differ from one run to the next: the log's time column,
  durations in ms, addresses, SHA-256 digests and counts of frames.
"""

import os
import re
import shlex
import subprocess
import sys

import checkout

GUIDE = "docs/plugin-authors.md"
# The main command's game folder is ".../common/Europa Universalis IV"; the walk's lies beside
# it, so that a walk leaves the reader's sample game as the main command made it.
GAME_FOLDER = "Program Files (x86)/Steam/steamapps/common/Europa Universalis IV ({})"
# What the main command makes in the build folder, which the walk makes afresh. The copies a
# layout keeps of what the run before left (sample-game.kept-<date and time>, and
# sample-game.previous of earlier layouts) are the reader's: the walk keeps its own.
MADE_BY_LAYOUT = {"sample-game", "sample-user", "sample-hello.zip"}
KEPT_BY_LAYOUT = ("sample-game.", "sample-user.")

FILE_MARKER = re.compile(r"^\s*(?:#|//)\s*file:\s*(\S+)\s*$")
SHELLS = {"sh", "bash"}
OUTPUTS = {"", "text"}
ELIDED = "…"
VOLATILE = [
    re.compile(r"\[\s*\d+\.\d+ ms\]"),  # the log's time column
    re.compile(r"\b\d+(?:\.\d+)? ms\b"),  # durations
    re.compile(r"\b[0-9A-F]{64}\b"),  # SHA-256 digests
    re.compile(r"\b[0-9A-Fa-f]{16}\b"),  # addresses
    re.compile(r"\b\d+(?= frame\(s\))"),  # frames counted
]


def code_blocks(text):
    """The fenced blocks of a Markdown text: (line of the opening fence, language, lines)."""
    found = []
    opened = None
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            if opened is None:
                opened = (number, stripped[3:].strip(), [])
            else:
                found.append(opened)
                opened = None
            continue
        if opened is not None:
            opened[2].append(line)
    return found


def commands(lines):
    """The commands of a shell block with the guide's line of each; a line that ends in a
    backslash goes on on the next."""
    found = []
    pending, first = "", None
    for number, line in lines:
        if first is None:
            first = number
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        command = (pending + line).strip()
        if command and not command.startswith("#"):
            found.append((first, command))
        pending, first = "", None
    return found


def walk_script(blocks, repo, outputs):
    """The shell script that types the blocks in repo: each command as written, its output kept
    in outputs/<block line>.txt and shown, and a stop at the first command that fails."""
    parts = ["cd " + shlex.quote(repo), "mkdir -p " + shlex.quote(outputs)]
    for opened, language, lines in blocks:
        marker = FILE_MARKER.match(lines[0]) if lines else None
        if language in SHELLS:
            out = shlex.quote(os.path.join(outputs, f"{opened}.txt"))
            numbered = [(opened + 1 + i, line) for i, line in enumerate(lines)]
            for number, command in commands(numbered):
                where = f"{GUIDE}:{number} (the block at line {opened})"
                parts.append(f"printf '%s\\n' {shlex.quote('$ ' + command)}")
                # Braces, not a subshell: a cd or a variable stays for the next command.
                parts.append(f"{{\n{command}\n}} </dev/null >{out}.part 2>&1")
                parts.append("__code=$?")
                parts.append(f"cat {out}.part; cat {out}.part >>{out}; rm -f {out}.part")
                parts.append(
                    "if [ $__code != 0 ]; then printf '%s\\n' "
                    + shlex.quote(f"FAILED at {where}: {command}")
                    + "; echo \"it exited with $__code\"; exit 1; fi")
        elif marker:
            path = os.path.join(repo, marker.group(1))
            folder = shlex.quote(os.path.dirname(path))
            missing = (f"FAILED at {GUIDE}:{opened}: the guide gives {marker.group(1)}, but no "
                       "command before it made its folder")
            parts.append(f"if [ ! -d {folder} ]; then printf '%s\\n' {shlex.quote(missing)}; "
                         "exit 1; fi")
            body = "\n".join(lines)
            parts.append(f"cat >{shlex.quote(path)} <<'__GUIDE_FILE__'\n{body}\n__GUIDE_FILE__")
            parts.append(f"printf '%s\\n' {shlex.quote('(written: ' + marker.group(1) + ')')}")
    return "\n".join(parts) + "\n"


def pattern_of(quoted):
    """A quoted output line as a pattern over a printed line (both with spaces collapsed)."""
    line = " ".join(quoted.split())
    for volatile in VOLATILE:
        line = volatile.sub(ELIDED, line)
    return re.compile(".*?".join(re.escape(part) for part in line.split(ELIDED)) + r"\Z")


def printed_lines(path):
    with open(path, encoding="utf-8", errors="replace") as printed:
        text = printed.read()
    return [" ".join(line.replace("\ufeff", "").split()) for line in text.splitlines()]


def output_problems(blocks, outputs):
    """Each quoted output against what its shell block printed."""
    problems = []
    shell = None
    for opened, language, lines in blocks:
        if language in SHELLS:
            shell = opened
            continue
        if language not in OUTPUTS or (lines and FILE_MARKER.match(lines[0])):
            continue
        if shell is None:
            problems.append(f"{GUIDE}:{opened}: an output block that follows no shell block")
            continue
        printed = printed_lines(os.path.join(outputs, f"{shell}.txt"))
        at = 0
        for offset, quoted in enumerate(lines):
            if not quoted.strip():
                continue
            pattern = pattern_of(quoted)
            while at < len(printed) and not pattern.match(printed[at]):
                at += 1
            if at == len(printed):
                problems.append(f"{GUIDE}:{opened + 1 + offset}: the block at line {shell} "
                                f"did not print (at this place): {quoted}")
                break
            at += 1
    return problems


def lay_out(root, build, work, repo, game):
    """repo as the reader's repository after the main command, its sample game in game (a
    folder of the prefix's C: drive): walks at once share the prefix, and each lays out its
    own, or one would move the other's game aside under it."""
    subprocess.run(["rm", "-rf", work], check=True)
    os.makedirs(os.path.join(repo, "build"))
    for entry in checkout.project_entries(root):
        if entry not in (".git", "build"):
            os.symlink(os.path.join(root, entry), os.path.join(repo, entry))
    for entry in os.listdir(build):
        path = os.path.join(build, entry)
        # The folder of this walk's own work is left out, so that no path leads into itself.
        inside = os.path.commonpath([path, work]) == path
        made = entry in MADE_BY_LAYOUT or entry.startswith(KEPT_BY_LAYOUT)
        if not made and not entry.startswith(".") and not inside:
            os.symlink(path, os.path.join(repo, "build", entry))
    environment = dict(os.environ, BUILD_DIR=build, WINEPREFIX=os.path.join(build, "wineprefix"),
                       WINEDEBUG="-all")
    link = os.path.join(repo, "build", "sample-game")
    subprocess.run(["bash", "-c",
                    'source "$1/scripts/sample-game.sh" && lay_out_sample_game "$2" "$3" "$4"',
                    "lay_out", root, game, link, os.path.join(repo, "build", "sample-user")],
                   env=environment, stdin=subprocess.DEVNULL, check=True)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    root, build, work = (os.path.abspath(path) for path in sys.argv[1:4])
    name = sys.argv[4] if len(sys.argv) == 5 else "guide walk"
    with open(os.path.join(root, GUIDE), encoding="utf-8") as guide:
        blocks = code_blocks(guide.read())
    repo = os.path.join(work, "EU4 tools", "trevn")
    lay_out(root, build, work, repo, GAME_FOLDER.format(name))
    outputs = os.path.join(work, "outputs")
    script = os.path.join(work, "walk.sh")
    with open(script, "w", encoding="utf-8") as typed:
        typed.write(walk_script(blocks, repo, outputs))
    # The reader's shell: none of the build's or the tests' settings.
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("TREVN_") and key not in ("WINEPREFIX", "BUILD_DIR")}
    sys.stdout.flush()
    walked = subprocess.run(["bash", script], env=environment, stdin=subprocess.DEVNULL)
    if walked.returncode != 0:
        return 1
    problems = output_problems(blocks, outputs)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{GUIDE} typed as written: every command ran and printed what the guide shows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
