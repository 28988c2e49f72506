#!/usr/bin/env python3
# Ansible applies one settings profile to a fleet of tills (local hosts,
# each with its own settings store and simulated TCP printer) with forks 8;
# its wall time is set against one host's run of the same playbook made once
# per host, in sequence, each on a printer of its own (the goal: at most
# 0.25 of it). Every printer must end up changed. The processor time of
# each side is printed too: on a machine whose cores are busy, the fleet's
# run is bound by it, not by the printers' pauses.
#   fleet_bench.py <build bin folder> [--smoke] [hosts]
import os
import resource
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'tests', 'ansible'))
sys.dont_write_bytecode = True  # nothing written into the source tree
import lab  # noqa: E402

def cpu_seconds():
    """Processor time of every child that has ended so far (Ansible, its modules, velmara-cli)."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


PROFILE = '''{"format": "velmara-settings", "version": 1, "model": "MX-Elm",
  "settings": {"density": "120%", "powerOffMinutes": 30, "codePage": "PC850 - Multilingual"}}
'''


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit('usage: fleet_bench.py <build bin folder> [--smoke] [hosts]')
    bin_dir = os.path.abspath(args[0])
    hosts = 40
    for a in args[1:]:
        hosts = 3 if a == '--smoke' else int(a)
    for program in ('ansible-playbook', 'ansible-galaxy'):
        lab.need(program)
    work = tempfile.mkdtemp(prefix='velmara-ansible-bench-')
    printers = []
    try:
        collections = lab.install_collection(work)
        sim = os.path.join(bin_dir, 'velmara-printer-sim')
        fleet, peers = {}, {}
        for i in range(hosts):
            for group, name in ((fleet, 'till-%02d' % i), (peers, 'alone-%02d' % i)):
                group[name] = lab.Printer(sim, os.path.join(work, name), 'MX-Elm', 'tcp')
                printers.append(group[name])
        inventory = lab.write_inventory(work, {'fleet': fleet, 'peers': peers}, bin_dir)
        profile = os.path.join(work, 'shop.json')
        with open(profile, 'w') as f:
            f.write(PROFILE)
        os.makedirs(os.path.join(work, 'group_vars'))
        with open(os.path.join(work, 'group_vars', 'all.yml'), 'w') as f:
            f.write('shop_profile: %s\n' % profile)
        play = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'apply.yml')

        started, cpu = time.monotonic(), cpu_seconds()
        run = lab.playbook(work, collections, inventory, play, ['--limit', 'fleet'], forks=8, verbose=False)
        fleet_s, fleet_cpu = time.monotonic() - started, cpu_seconds() - cpu
        fleet_changed = sum(1 for h in fleet if (run.result(h, 'Settings') or {}).get('changed'))

        started, cpu = time.monotonic(), cpu_seconds()
        alone_changed = 0
        for host in peers:
            one = lab.playbook(work, collections, inventory, play, ['--limit', host], forks=8, verbose=False)
            alone_changed += 1 if (one.result(host, 'Settings') or {}).get('changed') else 0
        alone_s, alone_cpu = time.monotonic() - started, cpu_seconds() - cpu

        print('fleet %3d hosts, forks 8   %8.1f s  exit %d, printers changed %d of %d; processor %.1f s'
              % (hosts, fleet_s, run.code, fleet_changed, hosts, fleet_cpu))
        print('one host x %-3d            %8.1f s  (%.2f s a host), printers changed %d of %d; processor %.1f s'
              % (hosts, alone_s, alone_s / hosts, alone_changed, hosts, alone_cpu))
        print('fleet ratio               %8.3f  (fleet time / one host\'s run x %d; goal <= 0.25)'
              % (fleet_s / alone_s, hosts))
        return 0 if run.code == 0 and fleet_changed == hosts and alone_changed == hosts else 1
    finally:
        for printer in printers:
            printer.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
