"""Retention: every night the master prunes what is older than the lab's
horizon. Buildbot's janitor deletes the build logs; the builder `prune`
deletes the uploaded results (results/BUILDER/BUILD/), each by the time its
directory was last written."""

import datetime
import os
import shutil
import time

from buildbot.plugins import schedulers, util
from buildbot.process import buildstep, results
from twisted.internet import defer, threads

from .description import MASTER_WORKER, PRUNE_BUILDER
from .master_files import names_in
from .step_summary import keeps_its_last_summary


def retention_configurators(lab):
    return [util.JanitorConfigurator(logHorizon=datetime.timedelta(days=lab.master.keep_days),
                                     hour=lab.master.nightly_hour,
                                     minute=lab.master.nightly_minute)]


def prune_builder(lab, result_files):
    factory = util.BuildFactory()
    factory.addStep(PruneResults(result_files, lab.master.keep_days))
    return util.BuilderConfig(name=PRUNE_BUILDER, workernames=[MASTER_WORKER], factory=factory)


def prune_schedulers(lab):
    return [
        schedulers.Nightly(name="prune-nightly", builderNames=[PRUNE_BUILDER],
                           hour=lab.master.nightly_hour, minute=lab.master.nightly_minute),
        schedulers.ForceScheduler(name="prune", builderNames=[PRUNE_BUILDER],
                                  buttonName="Prune old results"),
    ]


class PruneResults(buildstep.BuildStep):
    name = "prune results"

    def __init__(self, result_files, keep_days, **kwargs):
        super().__init__(**kwargs)
        self.result_files = result_files
        self.keep_days = keep_days

    @keeps_its_last_summary
    @defer.inlineCallbacks
    def run(self):
        horizon = time.time() - self.keep_days * 86400
        pruned = yield threads.deferToThread(prune_older, self.result_files.root, horizon)
        yield self.addCompleteLog("pruned", "".join(f"{path}\n" for path in pruned))
        self.descriptionDone = [f"{len(pruned)} build results older than "
                                f"{self.keep_days:g} days pruned"]
        return results.SUCCESS


def prune_older(root, horizon):
    """Removes each root/BUILDER/BUILD last written before `horizon` (epoch
    seconds); returns the removed paths."""
    pruned = []
    for builder in _subdirectories(root):
        for build in _subdirectories(builder):
            if os.stat(build).st_mtime < horizon:
                shutil.rmtree(build, ignore_errors=True)
                pruned.append(build)
    return pruned


def _subdirectories(directory):
    return [path for path in (os.path.join(directory, name) for name in sorted(names_in(directory)))
            if os.path.isdir(path) and not os.path.islink(path)]
