"""Worker passwords, kept out of the repository in a file on the master that
only its owner may read: one `WORKER PASSWORD` a line; lines that start with
`#` are comments (a password may hold `#`).
"""

import os
import stat


class PasswordFileError(Exception):
    pass


def read_passwords(path, workers):
    """The password of each of `workers` from the file at `path`."""
    try:
        with open(path, encoding="utf-8") as file:
            mode = os.fstat(file.fileno()).st_mode
            text = file.read()
    except OSError as error:
        raise PasswordFileError(f"{path}: {error}") from error
    if mode & (stat.S_IRWXG | stat.S_IRWXO):
        raise PasswordFileError(f"{path}: others may read it; chmod 600 {path}")
    passwords = _parse(path, text)
    missing = [worker for worker in workers if worker not in passwords]
    if missing:
        raise PasswordFileError(f"{path}: no password for {', '.join(missing)}")
    return {worker: passwords[worker] for worker in workers}


def _parse(path, text):
    passwords = {}
    for number, line in enumerate(text.splitlines(), 1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if len(words) != 2:
            raise PasswordFileError(f"{path}:{number}: expected 'WORKER PASSWORD'")
        worker, password = words
        if worker in passwords:
            raise PasswordFileError(f"{path}:{number}: second password for {worker}")
        passwords[worker] = password
    return passwords
