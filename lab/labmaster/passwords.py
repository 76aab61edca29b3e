"""Password files, kept out of the repository on the master, readable by
their owner only: `worker-passwords` (one `WORKER PASSWORD` a line) and
`web-users` (one `USER PASSWORD` a line, the logins of the web port). Lines
that start with `#` are comments (a password may hold `#`).
"""

import os
import stat


class PasswordFileError(Exception):
    pass


def read_passwords(path, workers):
    """The password of each of `workers` from the file at `path`."""
    passwords = _read_private(path, "WORKER PASSWORD")
    missing = [worker for worker in workers if worker not in passwords]
    if missing:
        raise PasswordFileError(f"{path}: no password for {', '.join(missing)}")
    return {worker: passwords[worker] for worker in workers}


def read_web_users(path):
    """Each web user's password from the file at `path`; at least one."""
    users = _read_private(path, "USER PASSWORD")
    if not users:
        raise PasswordFileError(f"{path}: no user; add a line 'USER PASSWORD'")
    return users


def _read_private(path, line_form):
    try:
        with open(path, encoding="utf-8") as file:
            mode = os.fstat(file.fileno()).st_mode
            text = file.read()
    except OSError as error:
        raise PasswordFileError(f"{path}: {error}") from error
    if mode & (stat.S_IRWXG | stat.S_IRWXO):
        raise PasswordFileError(f"{path}: others may read it; chmod 600 {path}")
    return _parse(path, text, line_form)


def _parse(path, text, line_form):
    passwords = {}
    for number, line in enumerate(text.splitlines(), 1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if len(words) != 2:
            raise PasswordFileError(f"{path}:{number}: expected '{line_form}'")
        name, password = words
        if name in passwords:
            raise PasswordFileError(f"{path}:{number}: second password for {name}")
        passwords[name] = password
    return passwords
