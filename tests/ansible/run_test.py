#!/usr/bin/env python3
# The Ansible collection end to end: four tills (local hosts), each with its
# own settings store and simulated printer (two over a pseudo-terminal, two
# over TCP; two models), one playbook applying the chain's settings with a
# per-group override and a logo. First run: every host changed and each
# printer holds the settings and the logo's dots; second run: nothing
# changed, nothing written; check and diff after a change: exactly the
# changed field, nothing sent; a silent printer, and a profile of another
# model (refused before anything is sent), fail their hosts only; a host
# without velmara-cli, a reset unconfirmed or in check mode, a store value. Also: the
# collection builds and installs, ansible-doc renders every module, and the
# sample inventory and playbook of docs/ansible.md parse.
#   run_test.py <build bin folder>
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing written into the source tree
import lab  # noqa: E402

MODULES = ['settings', 'nv_image', 'info', 'factory_reset', 'config']
LOGO_KEY = 'LG'
failures = []


def check(ok, what):
    print(('ok    ' if ok else 'FAIL  ') + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def logo_raster():
    """The dots of the 32 x 16 logo: 4 x 4 squares, black where the square's
    column and row numbers add up to an even number, one bit a dot."""
    rows = []
    for y in range(16):
        bits = ''.join('1' if (x // 4 + y // 4) % 2 == 0 else '0' for x in range(32))
        rows.append(int(bits, 2).to_bytes(4, 'big'))
    return b''.join(rows).hex()


def write_vars(work, cafe_density):
    group_vars = os.path.join(work, 'group_vars')
    os.makedirs(group_vars, exist_ok=True)
    with open(os.path.join(group_vars, 'all.yml'), 'w') as f:
        f.write('chain_settings:\n  powerOffMinutes: 20\n  tearOff: 120\n  codePage: "PC858 - Euro"\n'
                'logo_src: %s\nlogo_key: %s\n' % (os.path.join(lab.HERE, 'fixtures', 'logo.png'), LOGO_KEY))
    with open(os.path.join(group_vars, 'cafes.yml'), 'w') as f:
        f.write('printer_model: MX-Elm\nshop_settings:\n  density: "%s"\n' % cafe_density)
    with open(os.path.join(group_vars, 'kiosks.yml'), 'w') as f:
        f.write('printer_model: MX-Ivy\nshop_settings:\n  density: "140%"\n  powerSavingSeconds: 30\n')


def changes(lines):
    """Command-log lines that change a printer: setting mode, writes, pictures, deletes."""
    return [line for line in lines
            if re.search(r' enter| write |GS 8 L|GS \( L C|delete|US US p', line)]


def docs_blocks():
    """The YAML blocks of docs/ansible.md that name a file ("# inventory.yml" first line)."""
    with open(os.path.join(lab.SOURCE, 'docs', 'ansible.md')) as f:
        text = f.read()
    blocks = {}
    for block in re.findall(r'```yaml\n(.*?)```', text, re.S):
        first = block.splitlines()[0]
        if first.startswith('# ') and first.endswith('.yml'):
            blocks[first[2:].strip()] = block
    return blocks


def check_docs(work, collections):
    for module in MODULES:
        out = subprocess.run(['ansible-doc', 'velmara.printers.' + module], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, env=lab.ansible_env(work, collections))
        check(out.returncode == 0 and 'VELMARA.PRINTERS.' + module.upper() in out.stdout and 'EXAMPLES' in out.stdout
              and 'WARNING' not in out.stdout and 'ERROR' not in out.stdout,
              'ansible-doc velmara.printers.%s renders' % module + ('' if out.returncode == 0 else ': ' + out.stdout))
    # The sample's files laid out as docs/ansible.md names them, then parsed.
    sample = os.path.join(work, 'sample')
    blocks = docs_blocks()
    for name, text in blocks.items():
        path = os.path.join(sample, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)
    env = lab.ansible_env(work, collections)
    check('inventory.yml' in blocks and 'site.yml' in blocks, 'docs/ansible.md has a sample inventory and playbook')
    inv = subprocess.run(['ansible-inventory', '-i', 'inventory.yml', '--list'], cwd=sample, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    hosts = json.loads(inv.stdout)['_meta']['hostvars'] if inv.returncode == 0 else {}
    check(inv.returncode == 0 and len(hosts) >= 4 and all('printer' in v for v in hosts.values()),
          'the sample inventory parses, each till with its printer' + ('' if inv.returncode == 0 else ': ' + inv.stdout))
    syntax = subprocess.run(['ansible-playbook', '-i', 'inventory.yml', '--syntax-check', 'site.yml'], cwd=sample,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(syntax.returncode == 0 and 'WARNING' not in syntax.stdout,
          'the sample playbook passes the syntax check' + ('' if syntax.returncode == 0 else ': ' + syntax.stdout))


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    for program in ('ansible-playbook', 'ansible-doc', 'ansible-inventory'):
        lab.need(program)
    work = tempfile.mkdtemp(prefix='velmara-ansible-')
    printers = {}
    try:
        collections = lab.install_collection(work)
        check(os.path.isfile(os.path.join(collections, 'ansible_collections', 'velmara', 'printers', 'MANIFEST.json')),
              'the collection builds and installs with ansible-galaxy')
        check_docs(work, collections)

        sim = os.path.join(bin_dir, 'velmara-printer-sim')
        layout = {'cafes': [('cafe-1', 'MX-Elm', 'pty'), ('cafe-2', 'MX-Elm', 'tcp')],
                  'kiosks': [('kiosk-1', 'MX-Ivy', 'pty'), ('kiosk-2', 'MX-Ivy', 'tcp')]}
        groups = {}
        for group, hosts in layout.items():
            groups[group] = {}
            for host, model, transport in hosts:
                printers[host] = lab.Printer(sim, os.path.join(work, host), model, transport)
                groups[group][host] = printers[host]
        inventory = lab.write_inventory(work, groups, bin_dir)
        write_vars(work, '120%')
        play = os.path.join(lab.HERE, 'site.yml')

        # First run: every host changes; the printers hold the settings and the logo.
        run = lab.playbook(work, collections, inventory, play)
        check(run.code == 0, 'first run succeeds' + ('' if run.code == 0 else '\n' + run.output))
        for host, printer in printers.items():
            settings = run.result(host, 'Settings')
            logo = run.result(host, 'Logo')
            check(settings and settings['changed'] and logo and logo['changed'], host + ': settings and logo changed')
            facts = (run.result(host, 'Printer facts') or {}).get('facts') or {}
            fact = facts.get('velmara_printer', {})
            check(fact.get('model') == printer.model and fact.get('maker') == 'TROVANE' and
                  fact.get('picture_width') in (576, 832) and fact.get('interface') ==
                  ('serial' if printer.transport == 'pty' else 'tcp'), host + ': printer facts ' + json.dumps(fact))
            state = printer.save()
            density = {'MX-Elm': '001', 'MX-Ivy': '101'}[printer.model]  # 120% and 140%
            switches = state['switches']
            check(switches['1'][5:] == density and int(switches['5'][1:], 2) == 20 and state['tearOff'] == 120 and
                  int(switches['2'][:5], 2) + 32 * int(switches['2'][5]) == 9 and
                  (printer.model != 'MX-Ivy' or int(switches['6'], 2) == 30),
                  host + ': the printer holds the settings ' + json.dumps(switches))
            images = [i for i in state.get('nvImages', []) if i['key'] == LOGO_KEY.encode().hex()]
            check(len(images) == 1 and images[0]['width'] == 32 and images[0]['height'] == 16 and
                  images[0]['raster'].lower() == logo_raster(), host + ': the printer holds the logo\'s dots')

        # Second run: nothing changes, nothing is written.
        marks = dict((host, len(p.log_lines())) for host, p in printers.items())
        run = lab.playbook(work, collections, inventory, play)
        check(run.code == 0 and all(s['changed'] == 0 for s in run.stats.values()) and len(run.stats) == 4,
              'second run: changed=0 on every host ' + json.dumps(dict((h, s['changed']) for h, s in run.stats.items())))
        for host, printer in printers.items():
            sent = changes(printer.log_lines()[marks[host]:])
            check(not sent, host + ': no write and no picture sent in the second run ' + json.dumps(sent))

        # A changed profile, checked with diffs: exactly the changed field, nothing sent.
        write_vars(work, '130%')
        marks = dict((host, len(p.log_lines())) for host, p in printers.items())
        run = lab.playbook(work, collections, inventory, play, ['--check', '--diff'])
        check(run.code == 0, 'check run succeeds' + ('' if run.code == 0 else '\n' + run.output))
        for host, printer in printers.items():
            settings = run.result(host, 'Settings') or {}
            want = ({'before': {'density': '120%'}, 'after': {'density': '130%'}} if host.startswith('cafe')
                    else {'before': {}, 'after': {}})
            check(settings.get('diff') == want and settings.get('changed') == host.startswith('cafe'),
                  host + ': the diff shows exactly the changed field ' + json.dumps(settings.get('diff')))
            check(not (run.result(host, 'Logo') or {}).get('changed'), host + ': the logo is there already')
            sent = changes(printer.log_lines()[marks[host]:])
            check(not sent, host + ': nothing sent in check mode ' + json.dumps(sent))
        check('density' in run.output and '130%' in run.output, 'the diff is shown to the person running it')

        # One printer silent, one host given a profile of another model, in
        # one run: each fails its host alone, with velmara-cli's message and
        # exit status; the wrong model before anything but the
        # identification reaches the printer; the others complete.
        write_vars(work, '120%')
        printers['kiosk-1'].stop()
        printers['kiosk-1'].start(['--silent'])
        os.makedirs(os.path.join(work, 'host_vars'), exist_ok=True)
        with open(os.path.join(work, 'host_vars', 'cafe-2.yml'), 'w') as f:
            f.write('printer_model: MX-Ivy\n')
        mark = len(printers['cafe-2'].log_lines())
        run = lab.playbook(work, collections, inventory, play)
        check(run.failed_hosts() == ['cafe-2', 'kiosk-1'], 'only those two hosts fail ' + str(run.failed_hosts()))
        silent = run.result('kiosk-1', 'Printer facts') or {}
        check(silent.get('status') == 'failed' and silent.get('rc') == 3 and
              'no reply to the model query' in (silent.get('msg') or ''),
              'the silent printer: %s %s' % (silent.get('rc'), silent.get('msg')))
        wrong = run.result('cafe-2', 'Settings') or {}
        check(wrong.get('rc') == 4 and 'the profile is for MX-Ivy, the printer is MX-Elm' in (wrong.get('msg') or ''),
              'the wrong model: %s %s' % (wrong.get('rc'), wrong.get('msg')))
        sent = [line for line in printers['cafe-2'].log_lines()[mark:] if not line.startswith('GS I ')]
        check(not sent, 'nothing but the identification reached the wrong model\'s printer ' + json.dumps(sent))
        check(all((run.result(h, 'Logo') or {}).get('status') == 'ok' for h in ('cafe-1', 'kiosk-2')),
              'the other hosts complete')

        # The modules' edges, on one till whose printer answers.
        mark = len(printers['kiosk-2'].log_lines())
        run = lab.playbook(work, collections, inventory, os.path.join(lab.HERE, 'edges.yml'), ['--limit', 'kiosk-2'])
        missing = run.result('kiosk-2', 'No velmara-cli') or {}
        check(missing.get('status') == 'failed' and 'velmara-cli is not installed' in (missing.get('msg') or ''),
              'a host without velmara-cli fails saying so: ' + str(missing.get('msg')))
        refused = run.result('kiosk-2', 'Reset not confirmed') or {}
        check(refused.get('status') == 'failed' and 'confirm: true' in (refused.get('msg') or ''),
              'a reset without confirm: true is refused: ' + str(refused.get('msg')))
        check((run.result('kiosk-2', 'Reset in check mode') or {}).get('status') == 'skipped',
              'a reset is skipped in check mode')
        check(not [line for line in printers['kiosk-2'].log_lines()[mark:] if 'enter' in line], 'no reset was sent')
        check([(run.result('kiosk-2', t) or {}).get('changed') for t in
               ('Store value checked', 'Store value', 'Store value again')] == [True, True, False],
              'a store value: would change, changed, unchanged')
        stored = subprocess.run([os.path.join(bin_dir, 'velmara-cli'), 'config', 'get', 'DitheringOption'],
                                stdout=subprocess.PIPE, text=True,
                                env=dict(os.environ, VELMARA_REGISTRY=os.path.join(work, 'kiosk-2', 'registry.db')))
        check(stored.stdout == '3\n', 'the till\'s store holds it: ' + repr(stored.stdout))
    finally:
        for printer in printers.values():
            printer.stop()
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print('kept for a look: ' + work)
    print('%d failed' % len(failures) if failures else 'all passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
