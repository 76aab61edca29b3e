"""Who may do what on the web port, through Buildbot's own authentication
and authorization: every change (force, stop, rebuild, cancel, a worker's
pause or shutdown, ...) needs a login of a user in `web-users`; reading
needs one only when the lab description says so.

A client logs in with HTTP basic credentials at /auth/login and then sends
the session cookie it got with each request."""

from buildbot.plugins import util

LAB_ROLE = "lab"


def web_access(users, read_without_login):
    rules = [util.AnyControlEndpointMatcher(role=LAB_ROLE)]
    if not read_without_login:
        rules.append(util.AnyEndpointMatcher(role=LAB_ROLE))
    return {
        "auth": util.UserPasswordAuth(users),
        "authz": util.Authz(
            allowRules=rules,
            roleMatchers=[util.RolesFromUsername(roles=[LAB_ROLE], usernames=sorted(users))]),
    }
