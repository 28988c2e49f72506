# -*- coding: utf-8 -*-
# Running velmara-cli on the managed host for a module: the printer options,
# the call, and its result. No printer logic: velmara-cli decides everything.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

PRINTER_OPTIONS = dict(
    tcp=dict(type='str'),
    port=dict(type='str'),
    baud=dict(type='int', choices=[2400, 4800, 9600, 19200, 38400, 57600, 115200]),
    parity=dict(type='str', choices=['none', 'odd', 'even']),
    data_bits=dict(type='int', choices=[7, 8]),
    stop_bits=dict(type='int', choices=[1, 2]),
    flow=dict(type='str', choices=['none', 'dtr']),
    bt=dict(type='str'),
    usb=dict(type='raw'),
)

# The line options belong to a serial printer only.
LINE_OPTIONS = ('baud', 'parity', 'data_bits', 'stop_bits', 'flow')


def printer_argument_spec():
    """The options every printer module takes."""
    return dict(
        printer=dict(
            type='dict',
            options=PRINTER_OPTIONS,
            mutually_exclusive=[('tcp', 'port', 'bt', 'usb')],
            required_by=dict((name, 'port') for name in LINE_OPTIONS),
        ),
        cli=dict(type='str', default='velmara-cli'),
    )


def printer_arguments(printer):
    """velmara-cli's options naming the printer; none for the host's stored one."""
    if not printer:
        return []
    args = []
    for name in ('tcp', 'port', 'bt'):
        if printer.get(name):
            args += ['--' + name, printer[name]]
    for name in LINE_OPTIONS:
        if printer.get(name) is not None:
            args += ['--' + name.replace('_', '-'), str(printer[name])]
    usb = printer.get('usb')
    if usb is True or (isinstance(usb, str) and usb.lower() in ('true', 'yes')):
        args.append('--usb')
    elif isinstance(usb, str) and usb and usb.lower() not in ('false', 'no'):
        args += ['--usb', usb]
    return args


def cli_path(module):
    """The velmara-cli program; fails the module clearly when the host has none."""
    cli = module.params['cli']
    path = cli if os.sep in cli else module.get_bin_path(cli)
    if not path or not os.access(path, os.X_OK):
        module.fail_json(msg='velmara-cli is not installed on this host (%s not found): install the velmara package'
                         ' or name the program with the cli option' % cli, rc=127)
    return path


def run_cli(module, command, printer=True):
    """Runs velmara-cli --json with the printer options and command; returns
    its exit status and its JSON result (None when it printed none). A
    failure ends the module with velmara-cli's message and exit status."""
    args = [cli_path(module)]
    if printer:
        args += printer_arguments(module.params.get('printer'))
    args += ['--json'] + command
    rc, out, err = module.run_command(args)
    result = None
    for line in reversed(out.splitlines()):
        if line.strip():
            try:
                result = json.loads(line)
            except ValueError:
                result = None
            break
    if rc != 0:
        extra = dict(rc=rc, stdout=out, stderr=err)
        if isinstance(result, dict) and 'changed' in result:
            extra['changed'] = result['changed']
        module.fail_json(msg=err.strip() or out.strip() or 'velmara-cli ended with status %d' % rc, **extra)
    return rc, result


def flags(module, names):
    """--name for each boolean option that is set (underscores as dashes)."""
    return ['--' + name.replace('_', '-') for name in names if module.params.get(name)]
