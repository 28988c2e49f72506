#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Velmara developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: nv_image
short_description: Keep a picture in a Trovane printer's NV memory, or keep it out
description:
  - C(state=present) runs C(velmara-cli nv ensure) on the managed host; it stores the picture under
    C(key) unless the printer holds this same picture there already.
  - A printer cannot give a picture back, so the host's settings store keeps, per printer and key
    code, a record of the picture it stored there (its digest and conversion). A key code the printer
    lists without that record, or with another one, may hold another picture and is left alone (the
    task fails, naming the key code) unless C(replace).
  - C(state=absent) runs C(velmara-cli nv absent), which deletes only when the printer lists C(key).
  - In check mode nothing is sent; the result says whether the printer would change.
version_added: 0.1.0
author: Velmara developers
options:
  src:
    description: The picture file on the managed host (any format velmara reads); needed for C(state=present).
    type: path
  key:
    description: The two-character key code.
    type: str
    required: true
  state:
    description: Whether the picture is to be there or not.
    type: str
    choices: [present, absent]
    default: present
  dither:
    description: The dithering method; left out, the host's stored C(DitheringOption).
    type: str
    choices: [floyd-steinberg, ordered, burkes, stucki, jarvis, sierra, stevenson-arce, bayer, none]
  brightness:
    description: The brightness, 0 to 100, as the NV Image Manager's slider.
    type: int
    default: 0
  replace:
    description: Store the picture also when the key code holds a picture this host did not store there.
    type: bool
    default: false
extends_documentation_fragment:
  - velmara.printers.velmara
  - velmara.printers.velmara.printer
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: The shop's logo under key code LG
  velmara.printers.nv_image:
    printer:
      tcp: 192.168.0.5
    src: /usr/local/share/shop/logo.png
    key: LG
    dither: stucki

- name: A new logo in place of the old one
  velmara.printers.nv_image:
    src: /usr/local/share/shop/logo-2027.png
    key: LG
    replace: true

- name: No picture under key code 10
  velmara.printers.nv_image:
    key: "10"
    state: absent
'''

RETURN = r'''
key:
  description: The key code.
  returned: success
  type: str
  sample: LG
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velmara.printers.plugins.module_utils.velmara_cli import (
    flags, printer_argument_spec, run_cli)


def main():
    spec = printer_argument_spec()
    spec.update(
        src=dict(type='path'),
        key=dict(type='str', required=True, no_log=False),
        state=dict(type='str', choices=['present', 'absent'], default='present'),
        dither=dict(type='str', choices=['floyd-steinberg', 'ordered', 'burkes', 'stucki', 'jarvis', 'sierra',
                                         'stevenson-arce', 'bayer', 'none']),
        brightness=dict(type='int', default=0),
        replace=dict(type='bool', default=False),
    )
    module = AnsibleModule(argument_spec=spec, supports_check_mode=True,
                           required_if=[('state', 'present', ('src',))])
    key = module.params['key']
    if module.params['state'] == 'present':
        command = ['nv', 'ensure', module.params['src'], '--key', key,
                   '--brightness', str(module.params['brightness'])]
        if module.params['dither']:
            command += ['--dither', module.params['dither']]
        command += flags(module, ['replace'])
    else:
        command = ['nv', 'absent', '--key', key]
    command += ['--check'] if module.check_mode else []
    rc, result = run_cli(module, command)
    if not isinstance(result, dict):
        module.fail_json(msg='velmara-cli gave no result', rc=rc)
    module.exit_json(changed=bool(result.get('changed')), key=key)


if __name__ == '__main__':
    main()
