#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Velmara developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: factory_reset
short_description: Restore a Trovane printer's factory settings
description:
  - Runs C(velmara-cli settings factory --yes) on the managed host. Every setting of the printer goes
    back to its model's factory value, the Bluetooth values included.
  - Runs only with C(confirm=true). Not run in check mode, where the task is skipped, since a reset
    cannot be checked and it always changes the printer.
version_added: 0.1.0
author: Velmara developers
options:
  confirm:
    description: Must be C(true); a reset cannot be undone.
    type: bool
    required: true
extends_documentation_fragment:
  - velmara.printers.velmara
  - velmara.printers.velmara.printer
attributes:
  check_mode:
    support: none
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: Back to the factory settings, for the printers about to be sent back
  velmara.printers.factory_reset:
    printer:
      usb: true
    confirm: true
'''

RETURN = r'''
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velmara.printers.plugins.module_utils.velmara_cli import (
    printer_argument_spec, run_cli)


def main():
    spec = printer_argument_spec()
    spec.update(confirm=dict(type='bool', required=True))
    module = AnsibleModule(argument_spec=spec, supports_check_mode=False)
    if not module.params['confirm']:
        module.fail_json(msg='a factory reset runs only with confirm: true; nothing sent')
    run_cli(module, ['settings', 'factory', '--yes'])
    module.exit_json(changed=True)


if __name__ == '__main__':
    main()
