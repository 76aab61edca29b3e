"""The other user of the mix, as a lab host has them: the owner of a
hand-run tool and of forged files. Only root can act as it; it need not
exist in the user database."""

import os
import pwd

OTHER_UID = 4242


def is_root():
    return os.geteuid() == 0


def as_other_user():
    """The command prefix that runs the rest as the other user."""
    return ("setpriv", f"--reuid={OTHER_UID}", f"--regid={OTHER_UID}", "--clear-groups")


def user_name(uid):
    """As the program names a user: by name, else by number."""
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return str(uid)
