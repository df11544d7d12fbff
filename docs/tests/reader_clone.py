#!/usr/bin/env python3
"""Runs a docs test against a reader's clone that holds files of the reader's own, and checks
that it passes and leaves them byte for byte.

    reader_clone.py <source root> <work folder> clone|committed|download -- <command>
        [<argument>...]

The clone is <work folder>/EU4 tools/trevn, a folder whose path holds a blank, as many
readers' do: a link to each top-level entry of the source tree (`.git` too for a clone, none
for a download, a copy without git), beside what a reader who follows the plugin authors'
guide keeps there: a `my-plugin/` half made, with a DLL of his own build, its package
`my-plugin-1.0.0.zip`, and a folder of other work. A committed clone is a git repository of
its own in which the reader committed the project's entries (as links), his my-plugin/ and its
zip, his other work left out of git. In the command, {clone} stands for the
clone's folder and {work} for the work folder. The test fails when the command fails, and when
any of the reader's files changed, went or came, or anything came beside them in the clone.
"""

import os
import shutil
import subprocess
import sys

# The reader's own files, as he left them after steps 1 and 3 of the guide, with his own words.
READERS_FILES = {
    "my-plugin/plugin.toml": b'id = "my-plugin"\nname = "Greeter"\nversion = "0.1.0"\n',
    "my-plugin/my_plugin.c": b"// my own greeter, not finished\nint x;\n",
    "my-plugin/my_plugin.dll": b"MZ\x90\x00 the reader's own build \xff\xfe\x00\x01",
    "my-plugin/notes/todo.txt": b"translate the greeting\n",
    "my-plugin-1.0.0.zip": b"PK\x05\x06" + bytes(18) + b"a package of the reader's",
    "scratch/ideas.md": b"# ideas\n",
}


def snapshot(clone, names):
    """Each entry of the reader's top-level names and below them, with its bytes (a link: its
    target)."""
    found = {}
    for name in names:
        base = os.path.join(clone, name)
        paths = [base]
        if os.path.isdir(base) and not os.path.islink(base):
            for folder, dirs, files in os.walk(base):
                paths.extend(os.path.join(folder, entry) for entry in dirs + files)
        for path in paths:
            relative = os.path.relpath(path, clone)
            if os.path.islink(path):
                found[relative] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[relative] = ("folder",)
            else:
                with open(path, "rb") as file:
                    found[relative] = ("file", file.read())
    return found


def lay_out(root, clone, kind):
    os.makedirs(clone)
    own = {path.split("/", 1)[0] for path in READERS_FILES}
    for name in os.listdir(root):
        if name in own or (name == ".git" and kind != "clone"):
            continue
        os.symlink(os.path.join(root, name), os.path.join(clone, name))
    for path, data in READERS_FILES.items():
        target = os.path.join(clone, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as file:
            file.write(data)
    if kind == "committed":
        commit_readers_clone(root, clone)


def commit_readers_clone(root, clone):
    """Makes the clone a git repository of its own and commits in it what the source tree's
    git tracks (the links to them), the reader's my-plugin/ and its zip."""
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True,
                            check=True, stdin=subprocess.DEVNULL)
    names = {path.split("/", 1)[0] for path in
             listed.stdout.decode("utf-8", "surrogateescape").split("\0") if path}
    names |= {"my-plugin", "my-plugin-1.0.0.zip"}
    git = ["git", "-C", clone, "-c", "user.name=Reader", "-c", "user.email=reader@example.org",
           "-c", "commit.gpgsign=false", "-c", "core.hooksPath=/dev/null"]
    for command in (["init", "-q"], ["add", "-f", "--"] + sorted(names),
                    ["commit", "-q", "-m", "my greeter, half made"]):
        done = subprocess.run(git + command, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise SystemExit(f"git {command[0]} in the reader's clone failed: {done.stderr}")


def main():
    if len(sys.argv) < 6 or sys.argv[3] not in ("clone", "committed", "download") or \
            sys.argv[4] != "--":
        print(__doc__)
        return 2
    root, work = (os.path.abspath(path) for path in sys.argv[1:3])
    kind = sys.argv[3]
    clone = os.path.join(work, "EU4 tools", "trevn")
    shutil.rmtree(work, ignore_errors=True)
    lay_out(root, clone, kind)
    names = sorted({path.split("/", 1)[0] for path in READERS_FILES})
    before = snapshot(clone, names)
    top = set(os.listdir(clone))
    command = [part.replace("{clone}", clone).replace("{work}", work) for part in sys.argv[5:]]
    print(f"in a reader's {kind} at {clone}, beside " + ", ".join(names) + ":", flush=True)
    ran = subprocess.run(command, stdin=subprocess.DEVNULL)
    after = snapshot(clone, names)
    changed = sorted(path for path in before.keys() | after.keys()
                     if before.get(path) != after.get(path))
    for path in changed:
        how = "came" if path not in before else "went" if path not in after else "changed"
        print(f"FAILED: the reader's {path} {how}")
    for name in sorted((set(os.listdir(clone)) ^ top) - set(names)):
        changed.append(name)
        print(f"FAILED: {name} " + ("went from" if name in top else "came into") +
              " the reader's clone")
    if ran.returncode != 0:
        print(f"FAILED: {' '.join(command[:2])} exited with {ran.returncode} in the reader's "
              f"{kind}")
    if changed or ran.returncode != 0:
        return 1
    print(f"passed in the reader's {kind}, and the reader's files are as they were")
    return 0


if __name__ == "__main__":
    sys.exit(main())
