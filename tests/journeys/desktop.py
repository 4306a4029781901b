"""The world a journey runs in: a throwaway home, an X server, a session bus that starts the
accessibility bus on demand, the roaster simulator and the application itself. Every process
started here is stopped and reaped by the object that started it."""

import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile

from a11y import wait_for


def _stop(process, grace=5.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Desktop:
    """Xvfb on a free display with a window manager and a D-Bus session bus, in a home of its own."""

    def __init__(self, width=1366, height=768):
        self.root = tempfile.mkdtemp(prefix="quelvane-journeys-")
        self.home = os.path.join(self.root, "home")
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.home)
        os.makedirs(runtime, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
        }
        self._xvfb = None
        self._window_manager = None
        self._bus = None
        self._start_x(width, height)
        self._start_window_manager()
        self._start_bus()

    def _start_x(self, width, height):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def _start_window_manager(self):
        # A window manager gives the keyboard back to the window when a dialog closes, as every
        # desktop does; a bare X server leaves it nowhere. This one shows each window whole, as a
        # small laptop screen would, and adopts windows mapped before it was ready.
        self._window_manager = subprocess.Popen(
            ["matchbox-window-manager", "-use_titlebar", "no"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _start_bus(self):
        # Its own process group: the accessibility bus and registry it starts on demand go with it.
        self._bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            env=self.env, stdout=subprocess.PIPE, text=True, start_new_session=True)
        address = self._bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def adopt(self):
        """Points this process at the desktop, so that pyatspi reaches its accessibility bus."""
        os.environ.update(self.env)

    @property
    def data_dir(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "quelvane-scope")

    @property
    def database(self):
        return os.path.join(self.data_dir, "quelvane.db")

    def close(self):
        if self._bus is not None and self._bus.poll() is None:
            try:
                os.killpg(self._bus.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self._bus.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self._bus.pid, signal.SIGKILL)
                self._bus.wait()
        _stop(self._window_manager)
        _stop(self._xvfb)
        shutil.rmtree(self.root, ignore_errors=True)


class Simulator:
    """quelvane-sim serving Modbus TCP on a free loopback port, logging every write it receives."""

    def __init__(self, binary, log_dir, speed, auto=True):
        self.write_log = os.path.join(log_dir, "simulator-writes.jsonl")
        self.output = open(os.path.join(log_dir, "simulator.log"), "w")
        command = [binary, "--modbus", "0", "--speed", str(speed), "--log-writes", self.write_log]
        if auto:
            command.append("--auto")
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.output, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"Modbus TCP listening on [\d.]+:(\d+)", line)
        if not match:
            raise RuntimeError(f"the simulator did not say its port: {line!r}")
        self.port = int(match.group(1))

    def status(self):
        """The simulator's current state, from its own status line: {"phase": "preheat", ...}."""
        self.process.stdin.write("status\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        return dict(pair.split("=", 1) for pair in line.split() if "=" in pair)

    def writes(self):
        """Every write received so far, oldest first."""
        if not os.path.exists(self.write_log):
            return []
        with open(self.write_log) as log:
            return [json.loads(line) for line in log if line.strip()]

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
            except BrokenPipeError:
                pass
        _stop(self.process)
        self.output.close()


class Application:
    """The application under test, started on the desktop with its output kept as an artifact."""

    def __init__(self, binary, desktop, log_path):
        env = dict(desktop.env)
        # The accessibility bridge is on as it is when a screen reader runs.
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_QPA_PLATFORM"] = "xcb"
        self.log = open(log_path, "a")
        self.process = subprocess.Popen([binary], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def kill(self):
        """Ends the application as a crash or a power cut would: no chance to save anything."""
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.log.close()

    def close(self):
        _stop(self.process, grace=10.0)
        if not self.log.closed:
            self.log.close()


def query(database, sql, params=()):
    """Rows from the application's database file, read as another process would read it."""
    def attempt():
        connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=10)
        try:
            connection.row_factory = sqlite3.Row
            return [dict(row) for row in connection.execute(sql, params)] or [None]
        finally:
            connection.close()
    rows = wait_for(attempt, f"the database to answer {sql!r}", timeout=30)
    return [row for row in rows if row is not None]
