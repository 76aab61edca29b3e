"""The Buildbot configuration of a lab, built from its description: a builder
per lab host (tagged `host` for the page), the lab builder that runs all
hosts for one revision, on request and nightly, and sums them up, the
builder `health` that records a person's word on a bench, and the nightly
pruning.

Each host's worker runs one build at a time, so two builds never use a
host's board pairs together, whichever builder they belong to."""

import os

from buildbot.plugins import schedulers, util, worker

from .builder_order import as_they_come
from .cut_lab_runs import CutLabRuns, may_start_lab
from .data_paths import keep_path_table
from .description import LAB_BUILDER, MASTER_WORKER, load_lab
from .given_up import GivenUp, may_start
from .health_by_people import health_builder, health_schedulers
from .host_build import host_build_factory
from .lab_reporters import lab_reporters
from .lab_run import RunLabHosts
from .master_files import ProgramStore, ResultFiles
from .page_plugins import page_plugins
from .passwords import read_passwords, read_web_users
from .resolve_program import ResolveProgram
from .retention import prune_builder, prune_schedulers, retention_configurators
from .web_access import web_access
from .web_root import web_server
from .worker_contact import WorkerContact

DESCRIPTION_FILE = "lab.toml"
PASSWORD_FILE = "worker-passwords"
WEB_USERS_FILE = "web-users"
# Tells the page which builders are lab hosts.
HOST_TAG = "host"


def master_config(basedir):
    keep_path_table()
    lab = load_lab(os.path.join(basedir, DESCRIPTION_FILE))
    workers = [host.worker for host in lab.hosts]
    passwords = read_passwords(os.path.join(basedir, PASSWORD_FILE), workers)
    users = read_web_users(os.path.join(basedir, WEB_USERS_FILE))
    store, result_files = ProgramStore(basedir), ResultFiles(basedir)
    return {
        "title": "Board-pair lab",
        "titleURL": lab.master.url,
        "buildbotURL": lab.master.url,
        "buildbotNetUsageData": None,
        "db": {"db_url": lab.master.database},
        "protocols": {"pb": {"port": _endpoint(lab.master.worker_port, lab.master.interface)}},
        "www": {**web_server(_endpoint(lab.master.web_port, lab.master.interface),
                             web_access(users, lab.master.read_without_login)),
                "plugins": page_plugins(basedir)},
        "workers": [worker.Worker(name, passwords[name], max_builds=1) for name in workers]
                   + [worker.LocalWorker(MASTER_WORKER)],
        # Two requests for one host are two runs of the program, never one.
        "collapseRequests": False,
        "prioritizeBuilders": as_they_come,
        "builders": [_host_builder(host, store, result_files) for host in lab.hosts]
                    + [_lab_builder(lab, store, basedir), prune_builder(lab, result_files),
                       health_builder(basedir)],
        "schedulers": _schedulers(lab, workers) + prune_schedulers(lab) + health_schedulers(lab),
        "configurators": retention_configurators(lab),
        "services": lab_reporters(lab) + [WorkerContact(lab.master.host_silence_seconds),
                                          GivenUp(), _cut_lab_runs(lab, basedir)],
    }


def _cut_lab_runs(lab, basedir):
    return CutLabRuns(lab.hosts, lab.master.health.min_healthy_hosts, basedir)


def _host_builder(host, store, result_files):
    return util.BuilderConfig(name=host.worker, workernames=[host.worker], tags=[HOST_TAG],
                              factory=host_build_factory(host, store, result_files),
                              canStartBuild=may_start)


def _lab_builder(lab, store, basedir):
    factory = util.BuildFactory()
    factory.addSteps([
        # A revision without a program still gets its answer, with a row per host.
        ResolveProgram(store, haltOnFailure=False),
        RunLabHosts(lab.hosts, lab.master.host_wait_seconds, store, lab.master.health,
                    basedir, name="run every host"),
    ])
    return util.BuilderConfig(name=LAB_BUILDER, workernames=[MASTER_WORKER], factory=factory,
                              canStartBuild=may_start_lab)


def _schedulers(lab, workers):
    return [
        schedulers.ForceScheduler(name="lab", builderNames=[LAB_BUILDER],
                                  buttonName="Run the lab", codebases=[_revision_field()]),
        schedulers.Nightly(name="nightly", builderNames=[LAB_BUILDER],
                           hour=lab.master.nightly_hour, minute=lab.master.nightly_minute),
        schedulers.ForceScheduler(name="host", builderNames=workers,
                                  buttonName="Run on this host", codebases=[_revision_field()]),
    ]


def _revision_field():
    return util.CodebaseParameter(
        "",
        label="Program",
        branch=util.FixedParameter(name="branch", default=""),
        revision=util.StringParameter(name="revision", label="Revision (empty: the newest)",
                                      default=""),
        repository=util.FixedParameter(name="repository", default=""),
        project=util.FixedParameter(name="project", default=""))


def _endpoint(port, interface):
    return f"tcp:{port}:interface={interface}" if interface else f"tcp:{port}"
