#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Velmara developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: config
short_description: Set a value of a host's Velmara settings store
description:
  - Runs C(velmara-cli config set) on the managed host. The value is checked against what the name
    takes and stored unless the store holds it already.
  - C(velmara-cli config list) shows the names, what each takes and what it means (C(ShowStatistics),
    C(connectLikeSerial), C(DitheringOption), C(FactoryBtPin), the stored printer C(uPortType) to
    C(uFlowcontrol)).
  - Works on the host's settings store only; no printer is reached.
version_added: 0.1.0
author: Velmara developers
options:
  name:
    description: The value's name (any case).
    type: str
    required: true
  value:
    description: The new value; C(FactoryBtPin) is a secret and kept out of the task's output.
    type: str
    required: true
extends_documentation_fragment:
  - velmara.printers.velmara
notes:
  - Writing the settings store takes a member of the group C(lp) or root.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: The settings window shows its Statistics page
  velmara.printers.config:
    name: ShowStatistics
    value: "1"
  become: true
'''

RETURN = r'''
name:
  description: The value's name as the store spells it.
  returned: success
  type: str
  sample: ShowStatistics
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velmara.printers.plugins.module_utils.velmara_cli import run_cli


def main():
    module = AnsibleModule(argument_spec=dict(name=dict(type='str', required=True),
                                              value=dict(type='str', required=True),
                                              cli=dict(type='str', default='velmara-cli')),
                           supports_check_mode=True)
    if module.params['name'].lower() == 'factorybtpin':
        module.no_log_values.add(module.params['value'])
    command = ['config', 'set', module.params['name'], module.params['value']]
    command += ['--check'] if module.check_mode else []
    rc, result = run_cli(module, command, printer=False)
    if not isinstance(result, dict):
        module.fail_json(msg='velmara-cli gave no result', rc=rc)
    module.exit_json(changed=bool(result.get('changed')), name=result.get('name'))


if __name__ == '__main__':
    main()
