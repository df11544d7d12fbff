"""The project's own top-level entries of a checkout, told apart from what its reader put there.

A reader who follows the plugin authors' guide keeps a `my-plugin/` of his own in the clone,
and its package `my-plugin-1.0.0.zip`, and may keep anything else beside them: the docs tests
read and write none of it as if it were the project's.
"""

import os
import subprocess

# The folders of the guides' worked examples: a reader makes their folders (my-plugin/) at the
# top of his clone, and packages them there as zips.
EXAMPLE_FOLDERS = ["docs/first-plugin"]


def example_names(root):
    """The names a reader following the guides gives to folders at the top of his clone."""
    names = set()
    for folder in EXAMPLE_FOLDERS:
        path = os.path.join(root, folder)
        names.update(name for name in os.listdir(path) if os.path.isdir(os.path.join(path, name)))
    return names


def tracked_entries(root):
    """The top-level names git tracks when root is the top of a git clone, else None."""
    git = ["git", "-C", root]
    try:
        top = subprocess.run(git + ["rev-parse", "--show-toplevel"], capture_output=True,
                             text=True, stdin=subprocess.DEVNULL)
        # A copy without git of its own may lie inside another clone: that one's files are
        # not this copy's.
        if top.returncode != 0 or \
                os.path.realpath(top.stdout.strip()) != os.path.realpath(root):
            return None
        listed = subprocess.run(git + ["ls-files", "-z"], capture_output=True,
                                stdin=subprocess.DEVNULL)
    except OSError:
        return None
    if listed.returncode != 0:
        return None
    paths = listed.stdout.decode("utf-8", "surrogateescape").split("\0")
    return {path.split("/", 1)[0] for path in paths if path}


def project_entries(root):
    """The top-level names of the checkout at root that are the project's: in a git clone
    those git tracks; in a copy without git (a downloaded archive) every entry but the build
    folder. In both, never what a reader makes by following the guides (their examples'
    folders and the zips packed of them): a reader may commit his my-plugin/ in his own clone,
    and it is still his."""
    made = example_names(root)
    tracked = tracked_entries(root)
    if tracked is None:
        tracked = {name for name in os.listdir(root) if name != "build"}
    return {name for name in tracked if name not in made and not name.endswith(".zip")}
