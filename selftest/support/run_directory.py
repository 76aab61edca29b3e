"""The build's run directory for the Python checks and scripts: the names it
holds, as the build lists them in run_directory.txt beside it, and a copy of
it (or of the tools in it, without the program) in a scratch directory.

    run_directory.py RUN_DIR TARGET [--leave-out NAME]...
"""

import argparse
import os
import shutil

MANIFEST = "run_directory.txt"


def entries(run_dir):
    """The names the build puts into run_dir, in the build's order."""
    manifest = os.path.join(os.path.dirname(os.path.abspath(run_dir)), MANIFEST)
    with open(manifest) as file:
        return [line.strip() for line in file if line.strip()]


def copy_run_directory(run_dir, target, leave_out=(), link_files=False):
    """Copies run_dir's entries into target (made when missing); files are
    hard-linked instead where link_files asks for it and the link works."""
    os.makedirs(target, exist_ok=True)
    for name in entries(run_dir):
        if name in leave_out:
            continue
        source = os.path.join(run_dir, name)
        copy = os.path.join(target, name)
        if os.path.isdir(source):
            shutil.copytree(source, copy, symlinks=True)
        elif link_files:
            try:
                os.link(source, copy)
            except OSError:
                shutil.copy2(source, copy)
        else:
            shutil.copy2(source, copy)


def main():
    parser = argparse.ArgumentParser(description="Copies the build's run directory.")
    parser.add_argument("run_dir")
    parser.add_argument("target")
    parser.add_argument("--leave-out", action="append", default=[])
    arguments = parser.parse_args()
    copy_run_directory(arguments.run_dir, arguments.target, arguments.leave_out)


if __name__ == "__main__":
    main()
