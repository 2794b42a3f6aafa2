# Running an update program on the managed host and reading what it reports: the
# check's JSON object (--check --json) and the history it appends to (history.jsonl).
# Shared by the update and facts modules.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import signal
import subprocess

# The longest history tail read for the last record: a record is a few KiB.
HISTORY_TAIL_BYTES = 1 << 20


class RunResult(object):
    def __init__(self, status, stdout, stderr, timed_out=False):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.timed_out = timed_out

    def reason(self):
        """The program's own last line on standard error, where it said why it ended."""
        lines = [line.strip() for line in self.stderr.splitlines() if line.strip()]
        return lines[-1] if lines else ""


def exit_status(returncode):
    """The status as a shell shows it: a death by signal N is 128 + N."""
    return 128 - returncode if returncode < 0 else returncode


def run(argv, timeout=None):
    """Runs a program to its end, with the environment the task gave this module."""
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=os.environ.copy())
    try:
        stdout, stderr = process.communicate(timeout=timeout)
        return RunResult(exit_status(process.returncode), _text(stdout), _text(stderr))
    except subprocess.TimeoutExpired:
        process.terminate()
        stdout, stderr = process.communicate()
        return RunResult(exit_status(process.returncode), _text(stdout), _text(stderr), timed_out=True)


def run_until_programming(argv, timeout, programming_began):
    """Runs an update. The time-out applies only until the programming request: a run
    that has begun to program is never stopped, it is waited for to its end."""
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=os.environ.copy())
    try:
        stdout, stderr = process.communicate(timeout=timeout)
        return RunResult(exit_status(process.returncode), _text(stdout), _text(stderr))
    except subprocess.TimeoutExpired:
        pass
    if programming_began():
        stdout, stderr = process.communicate()
        return RunResult(exit_status(process.returncode), _text(stdout), _text(stderr))
    # Before programming the updater ends cleanly on a termination signal; while it
    # programs it holds the signal until the ROM is written.
    process.send_signal(signal.SIGTERM)
    stdout, stderr = process.communicate()
    return RunResult(exit_status(process.returncode), _text(stdout), _text(stderr), timed_out=True)


def check_report(program, switches):
    """The check's JSON object and the run, or None for the object when the program
    printed none (not an updater, or one that cannot say)."""
    result = run([program, "--check", "--json"] + list(switches))
    try:
        report = json.loads(result.stdout)
    except ValueError:
        return None, result
    return (report if isinstance(report, dict) else None), result


def _text(data):
    return data.decode("utf-8", "replace") if isinstance(data, bytes) else (data or "")


class History(object):
    """history.jsonl as it grows during one run: what is there before the run, and
    the records appended after it, each run's intent and outcome lines merged."""

    def __init__(self, path):
        self.path = path
        self.start = self._size(path)
        self.backups_before = self._backups()

    @staticmethod
    def _size(path):
        try:
            return os.stat(path).st_size
        except OSError:
            return 0

    def _backups(self):
        try:
            return set(os.listdir(os.path.join(os.path.dirname(self.path), "backups")))
        except OSError:
            return set()

    def grew(self):
        """Whether this run began to program: before the programming request it writes
        the ROM's backup and appends its intent to the history."""
        return self._size(self.path) != self.start or bool(self._backups() - self.backups_before)

    def new_records(self):
        """The records appended since the start, one per run, oldest first. A history
        rotated meanwhile is read from its previous file onwards."""
        size = self._size(self.path)
        if size < self.start:
            lines = _lines_from(self.path + ".1", self.start) + _lines_from(self.path, 0)
        else:
            lines = _lines_from(self.path, self.start)
        return merge_runs(lines)

    def last_record(self, run=None):
        """The newest record in the history (of the given run kind), or None."""
        records = merge_runs(_tail_lines(self.path))
        if not records:
            records = merge_runs(_tail_lines(self.path + ".1"))
        for record in reversed(records):
            if run is None or record.get("run") == run:
                return record
        return None


def _lines_from(path, offset):
    try:
        with open(path, "rb") as handle:
            handle.seek(offset)
            return _parse_lines(handle.read())
    except OSError:
        return []


def _tail_lines(path):
    try:
        with open(path, "rb") as handle:
            handle.seek(0, os.SEEK_END)
            size = handle.tell()
            handle.seek(max(0, size - HISTORY_TAIL_BYTES))
            data = handle.read()
            if size > HISTORY_TAIL_BYTES:
                data = data.split(b"\n", 1)[-1]  # the first line read is cut
            return _parse_lines(data)
    except OSError:
        return []


def _parse_lines(data):
    records = []
    for line in data.splitlines():
        try:
            record = json.loads(line.decode("utf-8", "replace"))
        except ValueError:
            continue  # a torn or foreign line is not a record
        if isinstance(record, dict):
            records.append(record)
    return records


def merge_runs(lines):
    """One record per run: the lines that share a run id are merged in order, so that
    an outcome line completes the intent line written before the programming."""
    merged = []
    by_id = {}
    for line in lines:
        run_id = line.get("runId") or None  # a run without intent may carry an empty id
        if run_id is not None and run_id in by_id:
            by_id[run_id].update(line)
            continue
        record = dict(line)
        merged.append(record)
        if run_id is not None:
            by_id[run_id] = record
    return merged


def identity_text(identity):
    if not isinstance(identity, dict):
        return "unknown"
    return "%s (%s)" % (identity.get("version", "?"), identity.get("date", "?"))


def date_key(text):
    """MM/DD/YY as a comparable (year, month, day); the year's century as the firmware
    dates read: 80-99 are 19xx, the rest 20xx. None for a text of another form."""
    try:
        month, day, year = (int(part) for part in text.split("/"))
    except (AttributeError, ValueError):
        return None
    return (1900 + year if year >= 80 else 2000 + year, month, day)
