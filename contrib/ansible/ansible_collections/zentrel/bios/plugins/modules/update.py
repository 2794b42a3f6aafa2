#!/usr/bin/python
# Updates a notebook's BIOS with a Zentrel update program, unattended.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: update
short_description: Update a notebook's BIOS with a Zentrel update program
description:
  - Runs a Zentrel update program (the updater with its image appended, as C(zentrel-combine) makes it) on the
    managed host, unattended (C(/SILENT)), and reports what it did from the program's exit status and the
    record it appends to its history.
  - First asks the program what it would do (C(--check --json)). An image of the version the BIOS already
    holds is C(ok) with C(changed=false), so that a second run of a rollout changes nothing. An image older
    than the BIOS fails unless I(allow_downgrade) is set. Otherwise the program updates the BIOS.
  - Every failure fails the host with the program's reason; a write that failed and was restored fails too.
  - The run's environment comes from the task's C(environment) keyword and is passed on to the program, for
    example C(ZENTREL_SYSTEM_ROOT) (where the history and backups are kept) and C(ZENTREL_MACHINE).
  - The module never adds a restart switch of its own; a restart that the program's switches ask for is
    reported in I(restart_requested), for the play to act on (for example with M(ansible.builtin.reboot)).
version_added: 1.0.0
author:
  - Zentrel developers
options:
  program:
    description:
      - The update program's path on the managed host.
    type: path
    required: true
  switches:
    description:
      - Switches passed to the program after C(/SILENT), one a list item, for example C(["/KDMI"]).
    type: list
    elements: str
    default: []
  timeout:
    description:
      - Seconds the run may take until it sends the programming request; after that time a run that has
        not begun to program is stopped and the host fails.
      - It never applies once programming has begun (the ROM's backup or the history's intent record is
        written). Such a run is waited for to its end and reported.
    type: int
    default: 600
  allow_downgrade:
    description:
      - Whether an image older than the BIOS may be written.
      - The program's own release-date check still applies where its option string asks for it.
    type: bool
    default: false
  restore:
    description:
      - Run C(--restore) instead of an update, writing back the newest backup made on this machine.
    type: bool
    default: false
notes:
  - Supports check mode; the program's check (C(--check --json)) runs, and nothing is written to the BIOS.
  - The program must run as root, or reach the Zentrel flash service.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: Update the BIOS, keeping the DMI data
  zentrel.bios.update:
    program: /srv/bios/zentrel-update
    switches: ["/KDMI"]
  register: bios

- name: Restart where the update asked for it
  ansible.builtin.reboot:
  when: bios.restart_requested

- name: Put the previous BIOS back
  zentrel.bios.update:
    program: /srv/bios/zentrel-update
    restore: true
"""

RETURN = r"""
changed:
  description: Whether the BIOS was written and kept (an update or a restore that ended well).
  type: bool
  returned: always
status:
  description: The program's exit status (0 success; the table in the program's documentation).
  type: int
  returned: always
outcome:
  description: The run's outcome as the history records it (C(updated), C(refused), C(failed), C(restored),
    ...), C(current) when the BIOS already held the image, C(checked) in check mode.
  type: str
  returned: always
version_before:
  description: The BIOS version before the run.
  type: str
  returned: when the program could read the BIOS
version_after:
  description: The BIOS version after the run (in check mode, the version the update would write).
  type: str
  returned: when known
restart_requested:
  description: Whether the run asked the machine to restart.
  type: bool
  returned: always
record:
  description: The run's history record, or in check mode and before an update the check's report.
  type: dict
  returned: when the program wrote one
msg:
  description: What happened, or the reason the run failed.
  type: str
  returned: always
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zentrel.bios.plugins.module_utils.zentrel_run import (
    History, check_report, date_key, identity_text, run_until_programming)


def version_of(identity):
    return identity.get("version") if isinstance(identity, dict) else None


def same_image(before, image):
    return (isinstance(before, dict) and isinstance(image, dict) and before.get("version") == image.get("version")
            and before.get("date") == image.get("date") and before.get("modelId") == image.get("modelId"))


def older_image(before, image):
    if not (isinstance(before, dict) and isinstance(image, dict)):
        return False
    ours, theirs = date_key(before.get("date")), date_key(image.get("date"))
    return ours is not None and theirs is not None and theirs < ours


def reason_of(run, report, fallback):
    return run.reason() or (report or {}).get("reason") or fallback


def restore(module, program):
    # The switch before --restore: a word after it would be read as the backup's name.
    argv = [program] + ["--check"] * module.check_mode + ["/SILENT", "--restore"]
    report, _ = check_report(program, [])
    history = History(report["history"]) if report and report.get("history") else None
    result = run_until_programming(argv, module.params["timeout"], history.grew if history else (lambda: False))
    record = (history.new_records() or [None])[-1] if history and not module.check_mode else None
    outcome = (record or {}).get("outcome", "checked" if module.check_mode else "failed")
    summary = dict(status=result.status, outcome=outcome, record=record, restart_requested=False,
                   version_before=version_of((report or {}).get("before")))
    if result.status != 0:
        module.fail_json(msg=reason_of(result, None, "the restore ended with status %d" % result.status),
                         changed=False, **summary)
    # In check mode the program's --check said what it would write back: a change to come.
    module.exit_json(changed=True, msg=(result.stdout.strip() or result.reason() or "the backup was restored"),
                     **summary)


def update(module, program, switches):
    report, check = check_report(program, switches)
    if report is None:
        module.fail_json(msg="%s gave no check report (status %d): %s" % (program, check.status, check.reason()),
                         status=check.status, outcome="failed", changed=False, restart_requested=False)
    before, image = report.get("before"), report.get("image")
    summary = dict(version_before=version_of(before), restart_requested=False)
    if same_image(before, image):
        module.exit_json(changed=False, status=0, outcome="current", record=report, version_after=version_of(before),
                         msg="the BIOS already holds %s" % identity_text(before), **summary)
    if older_image(before, image) and not module.params["allow_downgrade"]:
        module.fail_json(changed=False, status=report.get("status", 1), outcome="refused", record=report,
                         msg="the image %s is older than the BIOS %s; allow_downgrade permits it"
                         % (identity_text(image), identity_text(before)), **summary)
    if report.get("status") != 0:
        module.fail_json(changed=False, status=report.get("status"), outcome=report.get("outcome", "refused"),
                         record=report, msg=reason_of(check, report, "the check refused the image"), **summary)
    if module.check_mode:
        module.exit_json(changed=True, status=0, outcome="checked", record=report, version_after=version_of(image),
                         msg="would update %s to %s" % (identity_text(before), identity_text(image)), **summary)

    history = History(report["history"])
    result = run_until_programming([program, "/SILENT"] + switches, module.params["timeout"], history.grew)
    records = [r for r in history.new_records() if r.get("run") != "check"]
    record = records[-1] if records else None
    outcome = (record or {}).get("outcome", "failed")
    written = result.status == 0 and outcome == "updated"
    summary.update(status=result.status, outcome=outcome, record=record,
                   restart_requested=bool((record or {}).get("restart")),
                   version_after=version_of((record or {}).get("after")) if written else summary["version_before"])
    if result.timed_out:
        module.fail_json(changed=False, msg="the update did not begin to program within %d seconds and was stopped"
                         % module.params["timeout"], **summary)
    if not written:
        module.fail_json(changed=False, msg=reason_of(result, None, "the update ended with status %d, outcome %s"
                                                      % (result.status, outcome)), **summary)
    module.exit_json(changed=True, msg="updated %s to %s" % (identity_text(before), identity_text(record.get("after"))),
                     **summary)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            program=dict(type="path", required=True),
            switches=dict(type="list", elements="str", default=[]),
            timeout=dict(type="int", default=600),
            allow_downgrade=dict(type="bool", default=False),
            restore=dict(type="bool", default=False),
        ),
        supports_check_mode=True,
    )
    program = module.params["program"]
    if module.params["restore"]:
        restore(module, program)
    update(module, program, module.params["switches"])


if __name__ == "__main__":
    main()
