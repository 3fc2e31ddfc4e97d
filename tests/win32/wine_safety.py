"""What every test of the panel's Windows side under Wine shares: Wine run only in a private mount
namespace where each real serial device node is covered by /dev/null, a Wine prefix of its own,
COM ports pinned in its registry and checked in its dosdevices before any program starts, the
server ended at the end and links to real devices removed from the prefix (run-wine-test's and
run-panel-test's machinery).

Wine's mount manager maps the first /dev/ttyS* it finds to a COM port whenever its server starts,
rewriting a link made by hand, and /dev/ttyS0 is often the system console: no Wine command of
these tests runs outside such a namespace.

A script sets PROGRAM to its name for its lines, and calls enter_namespace(__file__) first.
"""

import os
import shutil
import subprocess
import sys
import time

PROGRAM = "wine-test"
SKIP = 77
NAMESPACE_MARK = "DEMOPANEL_WINE_NAMESPACE"
# Every kind of serial device node a machine may have; each is covered inside the namespace.
SERIAL_GLOBS = ("ttyS", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm")
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEARCH": "win64"}


def say(text):
    print(f"{PROGRAM}: {text}", flush=True)


def skip(reason):
    say(f"SKIP: {reason}")
    sys.exit(SKIP)


def fail(reason):
    say(f"error: {reason}")
    sys.exit(1)


def enter_namespace(script):
    """Runs the script again in a private mount namespace (as root; otherwise in a user namespace
    of its own), with the same arguments, or skips with the reason."""
    if os.environ.get(NAMESPACE_MARK) == "1":
        return
    ways = [["unshare", "-m", "--propagation", "private"]] if os.geteuid() == 0 else []
    ways.append(["unshare", "-r", "-m", "--propagation", "private"])
    why = ""
    for way in ways:
        probe = subprocess.run(way + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if probe.returncode == 0:
            env = dict(os.environ, **{NAMESPACE_MARK: "1"})
            sys.stdout.flush()
            os.execvpe(way[0], way + [sys.executable, os.path.abspath(script)] + sys.argv[1:], env)
        why = probe.stderr.strip().splitlines()[-1] if probe.stderr.strip() else f"{' '.join(way)} failed"
    skip(f"no private mount namespace to cover the serial devices in ({why}); the test never runs Wine without one")


# --- inside the namespace ---------------------------------------------------------------------

def cover_serial_devices():
    """Covers every real serial device node with /dev/null, so that nothing Wine maps can reach
    a real port or the console, and checks each."""
    null = os.stat("/dev/null").st_rdev
    covered = 0
    for name in sorted(os.listdir("/dev")):
        if not name.startswith(SERIAL_GLOBS):
            continue
        path = os.path.join("/dev", name)
        done = subprocess.run(["mount", "--bind", "/dev/null", path], stderr=subprocess.PIPE, text=True)
        if done.returncode != 0 or os.stat(path).st_rdev != null:
            reason = done.stderr.strip() or "it is still the device"
            if os.geteuid() != 0:
                skip(f"cannot cover {path} with /dev/null in the namespace ({reason}); the test never runs Wine with it open to reach")
            fail(f"cannot cover {path} with /dev/null ({reason}); Wine is not started")
        covered += 1
    return covered


def wine(prefix, *args, **kw):
    env = dict(os.environ, WINEPREFIX=prefix, **WINE_ENV)
    return subprocess.run(["wine", *args], env=env, stdin=subprocess.DEVNULL, **kw)


def wineserver(prefix, *args):
    env = dict(os.environ, WINEPREFIX=prefix, **WINE_ENV)
    return subprocess.run(["wineserver", *args], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_prefix(work):
    prefix = os.path.join(work, "wineprefix")
    made = os.path.join(prefix, ".demopanel-made")
    if os.path.exists(made):
        return prefix, 0.0
    shutil.rmtree(prefix, ignore_errors=True)
    started = time.monotonic()
    env = dict(os.environ, WINEPREFIX=prefix, **WINE_ENV)
    done = subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    wineserver(prefix, "-w")
    if done.returncode != 0 or not os.path.isdir(os.path.join(prefix, "drive_c")):
        print(done.stdout[-2000:])
        fail("wineboot could not make the Wine prefix")
    open(made, "w").close()
    return prefix, time.monotonic() - started


def pinned(prefix):
    """The ports pinned in the prefix's registry file (read while no server runs), as a dict."""
    ports, inside = {}, False
    try:
        with open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("["):
                    inside = line.lower().startswith("[software\\\\wine\\\\ports]")
                elif inside and line.startswith('"') and '"="' in line:
                    name, value = line.strip().split('"="', 1)
                    ports[name.strip('"')] = value.rstrip('"')
    except OSError:
        pass
    return ports


def write_pins(prefix, ports):
    """Puts the ports in the registry (HKLM\\Software\\Wine\\Ports), and ends the server that did
    it, which writes the registry out."""
    pins = os.path.join(os.path.dirname(prefix), "ports.reg")
    with open(pins, "w") as f:
        f.write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n")
        f.writelines(f'"{com}"="{path}"\n' for com, path in ports.items())
        # Pins of earlier runs that this one does not make are removed.
        f.writelines(f'"{com}"=-\n' for com in pinned(prefix) if com not in ports)
    done = wine(prefix, "reg", "import", "Z:" + pins.replace("/", "\\"), stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        fail(f"cannot pin the ports in the registry: {done.stdout.strip()}")
    wineserver(prefix, "-k")
    wineserver(prefix, "-w")
    if pinned(prefix) != ports:
        fail(f"the registry does not hold the ports pinned: {pinned(prefix)}")


def pin_ports(prefix, ports, absent):
    """Names the device behind each COM port in the registry (unless it does already), starts a
    server whose mount manager maps them, and checks every link before anything else runs."""
    wineserver(prefix, "-k")
    wineserver(prefix, "-w")
    if pinned(prefix) != ports:
        write_pins(prefix, ports)
    # A fresh server and its mount manager read the pins. It stays until the end, and no more
    # than 30 s after its last program should this script be killed before it can end it.
    wineserver(prefix, "-p30")
    wine(prefix, "cmd", "/c", "exit", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while True:
        wrong = {com: os.path.realpath(os.path.join(prefix, "dosdevices", com.lower()))
                 for com, path in ports.items()
                 if os.path.realpath(os.path.join(prefix, "dosdevices", com.lower())) != os.path.realpath(path)}
        if not wrong:
            break
        if time.monotonic() > deadline:
            fail("the Wine prefix does not map the pinned ports: "
                 + ", ".join(f"{c} -> {p}" for c, p in wrong.items()) + "; the program is not started")
        time.sleep(0.1)
    for com in absent:
        if os.path.lexists(os.path.join(prefix, "dosdevices", com.lower())):
            fail(f"{com} is mapped in the Wine prefix, but the test takes it for a port that is not there")


def server_process(prefix):
    """The wineserver of the prefix: the process whose folder is the prefix's server folder
    (named by the prefix's device and inode numbers), or None."""
    st = os.stat(prefix)
    folder = f"server-{st.st_dev:x}-{st.st_ino:x}"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/cwd")) == folder:
                return int(pid)
        except OSError:
            continue
    return None


def cpu_seconds(pid):
    """User and system time of a process so far, from /proc."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def forget_real_ports(prefix):
    """Removes the links Wine's mount manager made from COM ports to real serial devices (it maps
    every /dev/ttyS* it finds), so that the prefix left behind leads nowhere real."""
    dosdevices = os.path.join(prefix, "dosdevices")
    for name in os.listdir(dosdevices) if os.path.isdir(dosdevices) else []:
        link = os.path.join(dosdevices, name)
        if name.startswith("com") and os.path.islink(link) and os.readlink(link).startswith("/dev/tty"):
            os.unlink(link)
