#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks it as a desktop would find it.

The install must hold the program, the desktop entry, the metainfo and the icons, and nothing else; the entry
and the metainfo must pass their validators; and the installed program, started on the offscreen platform with
a home, working folder and search path of its own, must show its window without loading anything from the
source or the build folder.
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message, flush=True)


def inside(path, folders):
    real = os.path.realpath(path)
    return any(real == folder or real.startswith(folder + os.sep) for folder in folders)


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    values = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\n")
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                values[key] = value
    return values


def run_validator(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    output = (result.stdout + result.stderr).strip()
    print("$ " + " ".join(command) + "\n" + output, flush=True)
    return result.returncode, output


def check_files(prefix, args):
    expected = {
        "bin/vantrel",
        "share/applications/" + args.desktop_id,
        "share/metainfo/" + args.appstream_id + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/vantrel.svg",
    }
    for size in args.icon_sizes:
        expected.add("share/icons/hicolor/%dx%d/apps/vantrel.png" % (size, size))
    installed = set()
    for folder, _, files in os.walk(prefix):
        for name in files:
            installed.add(os.path.relpath(os.path.join(folder, name), prefix))
    for missing in sorted(expected - installed):
        fail("not installed: " + missing)
    for extra in sorted(installed - expected):
        fail("installed but not expected: " + extra)
    program = os.path.join(prefix, "bin/vantrel")
    if os.path.isfile(program) and not os.access(program, os.X_OK):
        fail("bin/vantrel is not executable")
    for size in args.icon_sizes:
        icon = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/vantrel.png" % (size, size))
        if os.path.isfile(icon) and png_size(icon) != (size, size):
            fail("%s is %s, not a %dx%d PNG" % (icon, png_size(icon), size, size))


def check_entry(prefix, args):
    entry_path = os.path.join(prefix, "share/applications", args.desktop_id)
    metainfo_path = os.path.join(prefix, "share/metainfo", args.appstream_id + ".metainfo.xml")
    if os.path.isfile(entry_path):
        code, output = run_validator(["desktop-file-validate", entry_path])
        if code != 0 or output:
            fail("desktop-file-validate does not accept the entry (exit %d)" % code)
        entry = desktop_entry(entry_path)
        # The menu starts the installed program by its name on the search path, with its icon, and
        # matches its window by the class Qt gives it (the application name).
        for key, value in (("Exec", "vantrel"), ("TryExec", "vantrel"), ("Icon", "vantrel"),
                           ("StartupWMClass", "Vantrel"), ("Type", "Application")):
            if entry.get(key) != value:
                fail("the entry's %s is %r, not %r" % (key, entry.get(key), value))
        for language in ("de", "es", "fr", "id", "ja", "ko", "zh_CN", "zh_TW"):
            for key in ("GenericName", "Comment"):
                if not entry.get("%s[%s]" % (key, language)):
                    fail("the entry has no %s[%s]" % (key, language))
    if os.path.isfile(metainfo_path):
        code, _ = run_validator(["appstreamcli", "validate", "--no-net", metainfo_path])
        if code != 0:
            fail("appstreamcli does not accept the metainfo (exit %d)" % code)
        with open(metainfo_path, encoding="utf-8") as file:
            metainfo = file.read()
        if '<launchable type="desktop-id">%s</launchable>' % args.desktop_id not in metainfo:
            fail("the metainfo does not name the desktop entry " + args.desktop_id)


def descendants(pid):
    found = []
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as file:
                parent = int(file.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    waiting = [pid]
    while waiting:
        for child in children.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child)
    return found


def check_reach(pid, prefix, own_folders):
    """What the running program holds: its file, libraries, working folder and open files."""
    try:
        exe = os.readlink("/proc/%d/exe" % pid)
        cwd = os.readlink("/proc/%d/cwd" % pid)
        with open("/proc/%d/maps" % pid) as file:
            mapped = {line.split(None, 5)[5].strip() for line in file if len(line.split(None, 5)) == 6}
        opened = []
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                opened.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
            except OSError:
                pass
    except OSError as error:
        fail("cannot read the running program's state: %s" % error)
        return
    if os.path.realpath(exe) != os.path.realpath(os.path.join(prefix, "bin/vantrel")):
        fail("the running program is %s, not the installed one" % exe)
    if inside(cwd, own_folders):
        fail("the program works in " + cwd)
    for path in sorted(p for p in mapped if p.startswith("/")):
        if inside(path, own_folders):
            fail("the program maps " + path)
    for path in sorted(p for p in opened if p.startswith("/")):
        if inside(path, own_folders):
            fail("the program holds open " + path)
    print("running from %s with %d mapped files" % (exe, len(mapped)), flush=True)


def start_program(prefix, scratch, own_folders):
    home = os.path.join(scratch, "home")
    runtime = os.path.join(scratch, "runtime")
    work = os.path.join(scratch, "work")
    empty_bin = os.path.join(scratch, "bin")
    for folder in (home, runtime, work, empty_bin):
        os.makedirs(folder, mode=0o700)
    shown = os.path.join(scratch, "shown")
    env = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local/state"),
        "XDG_RUNTIME_DIR": runtime,
        "XDG_DATA_DIRS": os.path.join(prefix, "share") + ":/usr/share",
        # No rclone on the search path: the program shows its window before it starts one, and this test
        # must not take a port the rclone tests use.
        "PATH": empty_bin,
        "LANG": "C.UTF-8",
        "QT_QPA_PLATFORM": "offscreen",
        "QT_LOGGING_RULES": "qt.qpa.*=false",
        "VANTREL_FIRST_FRAME_FILE": shown,
    }
    # An instrumented build (scripts/sanitize) keeps its sanitizers' settings.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    log_path = os.path.join(scratch, "program.log")
    with open(log_path, "wb") as log:
        program = subprocess.Popen([os.path.join(prefix, "bin/vantrel")], cwd=work, env=env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(shown) and program.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)  # polls for the window's marker file
        if not os.path.exists(shown):
            fail("the installed program showed no window (exit %s)" % program.poll())
        elif program.poll() is not None:
            fail("the installed program ended (exit %s) after showing its window" % program.returncode)
        else:
            check_reach(program.pid, prefix, own_folders)
            for child in descendants(program.pid):
                check_reach_of_child(child, own_folders)
            program.send_signal(signal.SIGTERM)
            try:
                code = program.wait(timeout=30)
                if code != 0:
                    fail("the installed program ended with %d on SIGTERM" % code)
            except subprocess.TimeoutExpired:
                fail("the installed program did not end within 30 s of SIGTERM")
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
    with open(log_path, "rb") as log:
        output = log.read().decode("utf-8", "replace")
    if FAILURES:
        print("---- the program's output ----\n" + output, flush=True)


def check_reach_of_child(pid, own_folders):
    try:
        exe = os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return
    if inside(exe, own_folders):
        fail("the program started %s" % exe)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--desktop-id", required=True)
    parser.add_argument("--appstream-id", required=True)
    parser.add_argument("--icon-sizes", required=True, type=lambda text: [int(s) for s in text.split(",")])
    args = parser.parse_args()
    own_folders = [os.path.realpath(args.build), os.path.realpath(args.source)]

    base = tempfile.gettempdir()
    if inside(base, own_folders):
        base = "/tmp"
    scratch = tempfile.mkdtemp(prefix="vantrel-installed-", dir=base)
    try:
        prefix = os.path.join(scratch, "prefix")
        # cmake --install lists what it wrote in the build folder's install_manifest.txt, which uninstalls a
        # real install (README): the list of one made before stays as it was.
        manifest = os.path.join(args.build, "install_manifest.txt")
        kept_manifest = os.path.join(scratch, "install_manifest.txt")
        if os.path.exists(manifest):
            shutil.copy2(manifest, kept_manifest)
        try:
            result = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                                    capture_output=True, text=True, timeout=120)
        finally:
            if os.path.exists(kept_manifest):
                shutil.copy2(kept_manifest, manifest)
            elif os.path.exists(manifest):
                os.remove(manifest)
        if result.returncode != 0:
            print(result.stdout + result.stderr)
            fail("cmake --install failed (exit %d)" % result.returncode)
            return 1
        check_files(prefix, args)
        check_entry(prefix, args)
        if os.path.isfile(os.path.join(prefix, "bin/vantrel")):
            start_program(prefix, scratch, own_folders)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("installed: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
