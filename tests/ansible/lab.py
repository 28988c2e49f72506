# A fleet of tills on one machine for the Ansible tests and the benchmark:
# simulated printers started as programs (over a pseudo-terminal or loopback
# TCP), one "host" each with its own settings store, an inventory, and
# ansible-playbook runs whose results are read back host by host.
import json
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
COLLECTION = os.path.join(SOURCE, 'ansible', 'velmara', 'printers')


def need(program):
    if shutil.which(program) is None:
        sys.exit('%s is missing: run scripts/install-deps.sh (it installs ansible-core)' % program)


class Printer:
    """velmara-printer-sim as a program: over a pty made COMn through a folder
    of COM links, or on loopback TCP; with a state file and a command log."""

    def __init__(self, sim, folder, model, transport, number=3, extra=()):
        self.sim, self.folder, self.model, self.transport, self.number = sim, folder, model, transport, number
        os.makedirs(os.path.join(folder, 'com'), exist_ok=True)
        self.state = os.path.join(folder, 'printer-state.json')
        self.log = os.path.join(folder, 'printer-log.txt')
        self.proc = None
        self.tcp = None
        self.start(extra)

    def start(self, extra=()):
        args = [self.sim, '--model', self.model, '--state', self.state, '--log', self.log]
        if self.transport == 'pty':
            args += ['--link', '%s:%d' % (os.path.join(self.folder, 'com'), self.number)]
        else:
            args += ['--tcp', '0']
        # The log is reopened (emptied) by each start: keep what came before.
        if os.path.exists(self.log):
            with open(self.log) as f, open(self.log + '.old', 'a') as old:
                old.write(f.read())
        self.proc = subprocess.Popen(args + list(extra), stdout=subprocess.PIPE, text=True)
        want = 'link' if self.transport == 'pty' else 'tcp'
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError('the printer simulator did not start: %s' % args)
            if line.startswith(want + ' '):
                if want == 'tcp':
                    self.tcp = line.split()[1]
                break

    def printer_option(self):
        return {'port': 'COM%d' % self.number} if self.transport == 'pty' else {'tcp': self.tcp}

    def save(self):
        """The state as it is now (the simulator saves it on SIGUSR2)."""
        self.proc.send_signal(signal.SIGUSR2)
        line = self.proc.stdout.readline().strip()
        if line != 'saved':
            raise RuntimeError('the printer simulator did not save its state: %r' % line)
        with open(self.state) as f:
            return json.load(f)

    def log_lines(self):
        with open(self.log) as f:
            return f.read().splitlines()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc = None


def install_collection(work):
    """Builds the collection as ansible-galaxy does and installs it into a
    folder of the run's own; returns the collections path."""
    need('ansible-galaxy')
    built = os.path.join(work, 'built')
    os.makedirs(built, exist_ok=True)
    subprocess.run(['ansible-galaxy', 'collection', 'build', COLLECTION, '--output-path', built, '--force'],
                   check=True, stdout=subprocess.DEVNULL, env=ansible_env(work))
    tarball = [f for f in os.listdir(built) if f.endswith('.tar.gz')][0]
    path = os.path.join(work, 'collections')
    subprocess.run(['ansible-galaxy', 'collection', 'install', os.path.join(built, tarball), '-p', path, '--force'],
                   check=True, stdout=subprocess.DEVNULL, env=ansible_env(work, path))
    return path


def ansible_env(work, collections=None, record=None):
    """Ansible's own files in the run's folder, never the user's."""
    env = dict(os.environ)
    env.update(ANSIBLE_HOME=os.path.join(work, 'ansible-home'), ANSIBLE_LOCAL_TEMP=os.path.join(work, 'ansible-tmp'),
               ANSIBLE_REMOTE_TEMP=os.path.join(work, 'ansible-remote-tmp'), ANSIBLE_NOCOLOR='1',
               ANSIBLE_RETRY_FILES_ENABLED='0', ANSIBLE_HOST_KEY_CHECKING='0', ANSIBLE_PYTHON_INTERPRETER='auto_silent',
               ANSIBLE_PIPELINING='1', PYTHONDONTWRITEBYTECODE='1')
    if collections:
        env['ANSIBLE_COLLECTIONS_PATH'] = collections
        env['ANSIBLE_COLLECTIONS_SCAN_SYS_PATH'] = '0'
    if record:
        env.update(ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, 'callback_plugins'),
                   ANSIBLE_CALLBACKS_ENABLED='velmara_record', VELMARA_RECORD=record)
    return env


def write_inventory(work, groups, bin_dir):
    """An inventory of local hosts, each with its own printer, settings store
    and COM links; groups maps a group to {host: Printer}."""
    lines = ['all:', '  vars:', '    ansible_connection: local',
             '    ansible_python_interpreter: %s' % sys.executable, '  children:']
    for group, hosts in groups.items():
        lines += ['    %s:' % group, '      hosts:']
        for host, printer in hosts.items():
            env = {'VELMARA_REGISTRY': os.path.join(printer.folder, 'registry.db'),
                   'VELMARA_COM_LINKS': os.path.join(printer.folder, 'com'),
                   'PATH': bin_dir + os.pathsep + os.environ.get('PATH', '')}
            lines += ['        %s:' % host, '          printer: %s' % json.dumps(printer.printer_option()),
                      '          velmara_environment: %s' % json.dumps(env)]
    path = os.path.join(work, 'inventory.yml')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return path


class Run:
    """One ansible-playbook run: its exit status, output and each host's results."""

    def __init__(self, code, output, records):
        self.code, self.output = code, output
        self.results = [r for r in records if r['kind'] == 'result']
        self.stats = dict((r['host'], r) for r in records if r['kind'] == 'stats')

    def result(self, host, task):
        found = [r for r in self.results if r['host'] == host and r['task'] == task]
        return found[-1] if found else None

    def failed_hosts(self):
        return sorted(h for h, s in self.stats.items() if s['failures'] or s['unreachable'])


def playbook(work, collections, inventory, play, args=(), forks=8, verbose=True):
    record = os.path.join(work, 'record-%d.jsonl' % time.monotonic_ns())
    env = ansible_env(work, collections, record)
    started = time.monotonic()
    proc = subprocess.run(['ansible-playbook', '-i', inventory, '--forks', str(forks), play] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, cwd=work)
    records = []
    if os.path.exists(record):
        with open(record) as f:
            records = [json.loads(line) for line in f if line.strip()]
    if verbose:
        print('      (ansible-playbook %s: %.1f s)' % (' '.join(args), time.monotonic() - started), flush=True)
    return Run(proc.returncode, proc.stdout, records)
