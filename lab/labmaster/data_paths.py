"""Buildbot 3.7's data API finds the endpoint of each path in a table of its
path patterns that it builds anew on every lookup (its pathmatch.Matcher
never clears the flag that says a pattern was added): a few hundred
patterns sorted for each of the seventy or so lookups of a host build, in
the master's one event loop. This keeps the table until a pattern is
added, which is when Buildbot would need a new one."""

from buildbot.util import pathmatch


def keep_path_table():
    """Idempotent: the master runs its configuration again on a reload."""
    build_table = pathmatch.Matcher._compile
    if getattr(build_table, "keeps_table", False):
        return

    def build_table_once(matcher):
        build_table(matcher)
        matcher._dirty = False

    build_table_once.keeps_table = True
    pathmatch.Matcher._compile = build_table_once
