# -*- coding: utf-8 -*-
# What every module shares: which velmara-cli, how it fails (DOCUMENTATION);
# which printer, for the modules that reach one (PRINTER).

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  cli:
    description:
      - The velmara-cli program on the managed host, a path or a name looked up in C(PATH).
    type: str
    default: velmara-cli
notes:
  - The module runs velmara-cli on the managed host; the host needs the velmara package.
  - velmara-cli reads the host's settings store (C(/var/lib/velmara/registry.db), or the file that
    the environment variable C(VELMARA_REGISTRY) names); set it with the play's C(environment) keyword.
  - A failure carries velmara-cli's message in C(msg) and its exit status in C(rc) (2 a value or profile
    that is not valid, 3 no connection or no reply, 4 refused by the printer or its model's rules).
'''

    PRINTER = r'''
options:
  printer:
    description:
      - The printer attached to the managed host, by one of C(tcp), C(port), C(bt) or C(usb).
      - Left out, the printer the host's Velmara main window stored is used.
    type: dict
    suboptions:
      tcp:
        description: A network printer, C(HOST[:PORT]) (port 9100 when left out); an IPv4 address.
        type: str
      port:
        description: A serial printer by its COM name, C(COM3).
        type: str
      baud:
        description: The serial line's rate, with C(port) (115200 when left out).
        type: int
        choices: [2400, 4800, 9600, 19200, 38400, 57600, 115200]
      parity:
        description: The serial line's parity, with C(port).
        type: str
        choices: [none, odd, even]
      data_bits:
        description: The serial line's data bits, with C(port).
        type: int
        choices: [7, 8]
      stop_bits:
        description: The serial line's stop bits, with C(port).
        type: int
        choices: [1, 2]
      flow:
        description: The serial line's flow control, with C(port).
        type: str
        choices: [none, dtr]
      bt:
        description: A Bluetooth printer by the COM name of its serial port, C(COM5).
        type: str
      usb:
        description:
          - A USB printer by its device interface path (as C(velmara-cli ports) lists it),
            or C(true) for the first one.
        type: raw
'''
