#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Velmara developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: info
short_description: Facts about the Trovane printer of a host
description:
  - Runs C(velmara-cli identify) on the managed host and returns what the printer says of itself as
    the fact C(velmara_printer). Sends only the identification queries; changes nothing.
version_added: 0.1.0
author: Velmara developers
extends_documentation_fragment:
  - velmara.printers.velmara
  - velmara.printers.velmara.printer
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  facts:
    support: full
'''

EXAMPLES = r'''
- name: Which printer each till has
  velmara.printers.info:
    printer:
      tcp: 192.168.0.5

- name: The wide models only
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} prints {{ ansible_facts.velmara_printer.picture_width }} dots"
  when: ansible_facts.velmara_printer.picture_width >= 576
'''

RETURN = r'''
ansible_facts:
  description: The printer's facts.
  returned: success
  type: complex
  contains:
    velmara_printer:
      description: What the printer answered, and how it is attached.
      returned: success
      type: dict
      contains:
        model:
          description: The model, as the printer names itself.
          type: str
          sample: MX-Elm
        firmware:
          description: The firmware version text.
          type: str
          sample: V1.05 031017
        firmware_class:
          description: The firmware class (101001 older, 160902 newer); the settings a printer has depend on it.
          type: int
          sample: 160902
        maker:
          description: The maker.
          type: str
          sample: TROVANE
        picture_width:
          description: The width of the printer's pictures in dots (384, 576 or 832).
          type: int
          sample: 576
        interface:
          description: How the printer is attached (serial, bluetooth, usb or tcp).
          type: str
          sample: tcp
        port:
          description: Its port (C(COM3), a USB device interface path, or C(HOST:PORT)).
          type: str
          sample: 192.168.0.5:9100
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velmara.printers.plugins.module_utils.velmara_cli import (
    printer_argument_spec, run_cli)


def main():
    module = AnsibleModule(argument_spec=printer_argument_spec(), supports_check_mode=True)
    rc, result = run_cli(module, ['identify'])
    if not isinstance(result, dict):
        module.fail_json(msg='velmara-cli gave no result', rc=rc)
    facts = dict(model=result.get('model'), firmware=result.get('firmware'),
                 firmware_class=result.get('firmwareClass'), maker=result.get('maker'),
                 picture_width=result.get('maxImageWidth'), interface=result.get('interface'),
                 port=result.get('port'))
    module.exit_json(changed=False, ansible_facts=dict(velmara_printer=facts))


if __name__ == '__main__':
    main()
