# -*- coding: utf-8 -*-
# Test callback: every task result and the final counts as JSON lines in
# the file VELMARA_RECORD names, so that a test reads what each host did.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = '''
name: velmara_record
type: aggregate
short_description: Task results as JSON lines, for velmara's tests
description:
  - Writes one JSON object a line per task result and one with the counts per host to the file the
    environment variable VELMARA_RECORD names.
'''

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'velmara_record'
    CALLBACK_NEEDS_ENABLED = True

    def _write(self, record):
        path = os.environ.get('VELMARA_RECORD')
        if path:
            with open(path, 'a') as f:
                f.write(json.dumps(record, default=str) + '\n')

    def _result(self, result, status):
        r = result._result
        self._write(dict(kind='result', host=result._host.get_name(), task=result._task.get_name(), status=status,
                         changed=bool(r.get('changed')), msg=r.get('msg'), rc=r.get('rc'), diff=r.get('diff'),
                         skipped=bool(r.get('skipped')), facts=r.get('ansible_facts')))

    def v2_runner_on_ok(self, result):
        self._result(result, 'ok')

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._result(result, 'failed')

    def v2_runner_on_skipped(self, result):
        self._result(result, 'skipped')

    def v2_runner_on_unreachable(self, result):
        self._result(result, 'unreachable')

    def v2_playbook_on_stats(self, stats):
        for host in sorted(stats.processed.keys()):
            self._write(dict(kind='stats', host=host, **stats.summarize(host)))
