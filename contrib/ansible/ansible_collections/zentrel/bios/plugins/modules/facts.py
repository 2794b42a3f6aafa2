#!/usr/bin/python
# The BIOS's identity and its last Zentrel update, as facts.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: facts
short_description: Gather a notebook's BIOS identity and its last Zentrel update as facts
description:
  - Asks a Zentrel updater (or an update program) on the managed host what the BIOS holds
    (C(--check --json)), and reads the newest update record from its history.
  - Nothing is written to the BIOS. The check is recorded in the history as a check.
  - The run's environment comes from the task's C(environment) keyword and is passed on to the program.
version_added: 1.0.0
author:
  - Zentrel developers
options:
  program:
    description:
      - The updater's or update program's path on the managed host.
    type: path
    default: /usr/lib/zentrel/zentrel
  timeout:
    description:
      - Seconds the check may take.
    type: int
    default: 120
notes:
  - Supports check mode (it changes nothing in either mode).
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  facts:
    support: full
"""

EXAMPLES = r"""
- name: Read the BIOS
  zentrel.bios.facts:
    program: /srv/bios/zentrel-update

- name: Show it
  ansible.builtin.debug:
    msg: "{{ zentrel_bios.model_id }} {{ zentrel_bios.version }} {{ zentrel_bios.date }}"
"""

RETURN = r"""
ansible_facts:
  description: The facts gathered.
  returned: always
  type: complex
  contains:
    zentrel_bios:
      description: The BIOS as read (C(model_id), C(layout), C(version), C(date), C(checksum)); empty values
        when the program could not read it, with C(status) and C(reason) saying why.
      type: dict
    zentrel_last_update:
      description: The newest update record of the history (intent and outcome merged), or null.
      type: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zentrel.bios.plugins.module_utils.zentrel_run import History, run
import json


def main():
    module = AnsibleModule(
        argument_spec=dict(program=dict(type="path", default="/usr/lib/zentrel/zentrel"),
                           timeout=dict(type="int", default=120)),
        supports_check_mode=True,
    )
    result = run([module.params["program"], "--check", "--json"], timeout=module.params["timeout"])
    try:
        report = json.loads(result.stdout)
    except ValueError:
        report = None
    if not isinstance(report, dict):
        module.fail_json(msg="%s gave no check report (status %d): %s"
                         % (module.params["program"], result.status, result.reason()))
    before = report.get("before") if isinstance(report.get("before"), dict) else {}
    bios = dict(model_id=before.get("modelId", ""), layout=report.get("layout") or "",
                version=before.get("version", ""), date=before.get("date", ""), checksum=before.get("checksum"),
                status=report.get("status"), reason=report.get("reason", ""))
    last = History(report["history"]).last_record(run="update") if report.get("history") else None
    module.exit_json(changed=False, ansible_facts=dict(zentrel_bios=bios, zentrel_last_update=last))


if __name__ == "__main__":
    main()
