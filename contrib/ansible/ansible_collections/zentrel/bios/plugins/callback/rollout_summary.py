# The rollout's summary at the end of the playbook: hosts updated, already current,
# failed with their reasons, and never reached. A callback, because a rollout stopped
# by a failing batch runs no later play that could print it.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
name: rollout_summary
type: aggregate
short_description: Summary of a Zentrel BIOS rollout
description:
  - At the end of the playbook prints which hosts were updated, which already held the image, which failed
    (with the reason) and which the rollout never reached, from the results of M(zentrel.bios.update) and
    M(zentrel.bios.facts).
  - With I(summary_file) set, writes the same summary there as JSON.
version_added: 1.0.0
requirements:
  - enable in ansible.cfg (C(callbacks_enabled = zentrel.bios.rollout_summary))
options:
  summary_file:
    description: A file to write the summary to, as JSON.
    type: path
    env:
      - name: ZENTREL_ROLLOUT_SUMMARY
    ini:
      - section: zentrel_rollout_summary
        key: summary_file
"""

import json
import re

from ansible.plugins.callback import CallbackBase

UPDATE_ACTIONS = ("zentrel.bios.update", "update")
FACTS_ACTIONS = ("zentrel.bios.facts", "facts")


def _natural(name):
    """nb2 before nb10."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "zentrel.bios.rollout_summary"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.seen = []      # every host the facts reached, in order
        self.results = {}   # host -> the update's outcome

    def _host(self, result):
        return result._host.get_name()

    def _note_seen(self, host):
        if host not in self.seen:
            self.seen.append(host)

    def _note(self, result, failed):
        action = result._task.action
        host = self._host(result)
        if action in FACTS_ACTIONS:
            self._note_seen(host)
            return
        if action not in UPDATE_ACTIONS:
            return
        self._note_seen(host)
        data = result._result
        if failed:
            kind = "failed"
        elif data.get("outcome") == "current":
            kind = "current"
        elif data.get("changed"):
            kind = "updated" if not result._task.check_mode else "would update"
        else:
            kind = "unchanged"
        self.results[host] = dict(result=kind, msg=data.get("msg", ""), status=data.get("status"),
                                  version_before=data.get("version_before"), version_after=data.get("version_after"))

    def v2_runner_on_ok(self, result):
        self._note(result, failed=False)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._note(result, failed=not ignore_errors)

    def v2_runner_on_unreachable(self, result):
        self._note_seen(self._host(result))
        self.results[self._host(result)] = dict(result="failed", msg="unreachable", status=None)

    def v2_playbook_on_stats(self, stats):
        groups = {"updated": [], "would update": [], "current": [], "unchanged": [], "failed": [], "not reached": []}
        for host in sorted(self.seen, key=_natural):
            groups[self.results.get(host, {}).get("result", "not reached")].append(host)
        self._display.banner("ZENTREL ROLLOUT SUMMARY")
        for kind in ("updated", "would update", "current", "unchanged", "failed", "not reached"):
            hosts = groups[kind]
            if not hosts:
                continue
            self._display.display("%-13s %d: %s" % (kind + ":", len(hosts), ", ".join(hosts)))
        for host in groups["failed"]:
            self._display.display("  %s: %s" % (host, self.results[host]["msg"]))
        path = self.get_option("summary_file")
        if path:
            with open(path, "w") as handle:
                json.dump(dict(groups=groups, hosts=self.results), handle, indent=2, sort_keys=True)
