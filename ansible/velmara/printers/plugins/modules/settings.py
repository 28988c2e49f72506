#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Velmara developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: settings
short_description: Keep a Trovane printer's settings as a profile says
description:
  - Runs C(velmara-cli settings apply) on the managed host. The printer's settings are read and the
    profile merged over them; only when a value differs is the write run, and then the printer is read
    again and must hold every value of the profile.
  - A second run with the same profile changes nothing and reports C(changed=false).
  - In check mode nothing is written; the result says whether the profile would change the printer.
  - In diff mode the differing fields are shown, the Bluetooth PIN masked unless C(include_secrets).
version_added: 0.1.0
author: Velmara developers
options:
  settings:
    description:
      - The settings, with the field names of a settings profile (C(velmara-cli settings read) writes
        them), such as C(density) C("140%") and C(powerOffMinutes) C(20). Fields left out keep the
        printer's values.
      - Exclusive with C(profile).
    type: dict
  profile:
    description:
      - A settings profile file on the managed host, as C(velmara-cli settings read) writes it.
      - Exclusive with C(settings).
    type: path
  model:
    description:
      - With C(settings), the model the settings are meant for (C(MX-Elm)); a printer of another model
        is refused before anything is sent, unless C(force).
      - Left out, the settings go to a printer of any model; the rules of its model still apply.
    type: str
  include_secrets:
    description: Show the Bluetooth PIN in the differences unmasked.
    type: bool
    default: false
  force:
    description: Apply a profile of another model.
    type: bool
    default: false
extends_documentation_fragment:
  - velmara.printers.velmara
  - velmara.printers.velmara.printer
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: The shop's settings on the till's printer
  velmara.printers.settings:
    printer:
      tcp: 192.168.0.5
    model: MX-Elm
    settings:
      density: "140%"
      powerOffMinutes: 20
      codePage: "PC858 - Euro"

- name: A profile read from a reference printer and copied to the host
  velmara.printers.settings:
    printer:
      port: COM3
      baud: 115200
    profile: /etc/velmara/cafe.json

- name: The host's stored printer
  velmara.printers.settings:
    settings:
      bluetooth:
        name: Till 3
'''

RETURN = r'''
changes:
  description: Each setting that differed, as a JSON pointer into the profile, with the printer's value
    before and the profile's value; the PIN masked as C(***) unless C(include_secrets).
  returned: success
  type: list
  elements: dict
  sample: [{"field": "/settings/density", "before": "100%", "after": "140%"}]
verified:
  description: The printer, as last read, holds every value of the profile (false in check mode when
    something would change).
  returned: success
  type: bool
  sample: true
'''

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velmara.printers.plugins.module_utils.velmara_cli import (
    flags, printer_argument_spec, run_cli)


def diff_of(changes):
    """Ansible's before and after of the changed fields, named below /settings/."""
    before, after = {}, {}
    for change in changes:
        name = change['field']
        if name.startswith('/settings/'):
            name = name[len('/settings/'):]
        before[name] = change['before']
        after[name] = change['after']
    return dict(before=before, after=after)


def main():
    spec = printer_argument_spec()
    spec.update(
        settings=dict(type='dict'),
        profile=dict(type='path'),
        model=dict(type='str'),
        include_secrets=dict(type='bool', default=False),
        force=dict(type='bool', default=False),
    )
    module = AnsibleModule(argument_spec=spec, supports_check_mode=True,
                           mutually_exclusive=[('settings', 'profile'), ('profile', 'model')],
                           required_one_of=[('settings', 'profile')])
    settings = module.params['settings']
    pin = ((settings or {}).get('bluetooth') or {}).get('pin')
    if pin:
        module.no_log_values.add(str(pin))
    profile = module.params['profile']
    force = module.params['force']
    if settings is not None:
        # A profile of the given settings, readable by this user only (it may hold the PIN).
        fd, profile = tempfile.mkstemp(prefix='velmara-', suffix='.json', dir=module.tmpdir)
        with os.fdopen(fd, 'w') as f:
            json.dump(dict(format='velmara-settings', version=1, model=module.params['model'] or 'any',
                           settings=settings), f)
        force = force or not module.params['model']
    command = ['settings', 'apply', profile]
    command += ['--check'] if module.check_mode else []
    command += flags(module, ['include_secrets'])
    command += ['--force'] if force else []
    rc, result = run_cli(module, command)
    if not isinstance(result, dict):
        module.fail_json(msg='velmara-cli gave no result', rc=rc)
    changes = result.get('diff', [])
    output = dict(changed=bool(result.get('changed')), changes=changes, verified=bool(result.get('verified')))
    if module._diff:
        output['diff'] = diff_of(changes)
    module.exit_json(**output)


if __name__ == '__main__':
    main()
