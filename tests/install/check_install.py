#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks it as a desktop would find it.

The install must hold the program, the desktop entry, the metainfo, the icons, the manual page, the copyright
file and the changelog, and nothing else; the entry and the metainfo must pass their validators and name one
application id, the one the program gives its windows; the metainfo's release, the manual page and the changelog
name the build's version; and the installed program, started on the offscreen platform with a home, working
folder and search path of its own, must show its window without loading anything from the source or the build
folder, and must write its login item again with TryExec when one of an earlier version is switched on.
"""
import argparse
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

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
        "share/man/man1/vantrel.1.gz",
        "share/doc/vantrel/copyright",
        "share/doc/vantrel/changelog.Debian.gz",
        "share/lintian/overrides/vantrel",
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
        check_metainfo(ElementTree.fromstring(metainfo.encode("utf-8")), args)


# Host names kept for examples and tests (RFC 2606): an address there reaches nothing.
RESERVED_HOST = re.compile(r"(^|\.)(example|invalid|test|localhost)$|(^|\.)example\.(com|net|org)$")


def check_metainfo(component, args):
    component_id = component.findtext("id")
    if component_id != args.app_id:
        fail("the metainfo's id is %r, not the application id %r" % (component_id, args.app_id))
    if args.desktop_id != args.app_id + ".desktop" or args.appstream_id != args.app_id:
        fail("the desktop entry %s and the metainfo %s are not named by the application id %s"
             % (args.desktop_id, args.appstream_id, args.app_id))
    releases = component.findall("releases/release")
    if not releases:
        fail("the metainfo lists no release")
    elif (releases[0].get("version"), releases[0].get("date")) != (args.version, args.release_date):
        fail("the metainfo's latest release is %s of %s, not %s of %s"
             % (releases[0].get("version"), releases[0].get("date"), args.version, args.release_date))
    for url in component.findall("url"):
        host = re.sub(r"^[a-zA-Z]+://([^/:]+).*$", r"\1", (url.text or "").strip()).lower()
        if RESERVED_HOST.search(host) or not (url.text or "").startswith("https://"):
            fail("the metainfo's %s address %r cannot be reached" % (url.get("type"), url.text))


def check_program_id(prefix, args):
    """The program gives its windows the application id (a string of the program, in Qt's UTF-16)."""
    program = os.path.join(prefix, "bin/vantrel")
    if not os.path.isfile(program):
        return
    with open(program, "rb") as file:
        text = file.read()
    if args.app_id.encode("utf-16-le") not in text:
        fail("the installed program holds no application id " + args.app_id)


def gzip_member(path, what):
    """The text of a file compressed as Debian asks: highest level, no file name, no time."""
    with open(path, "rb") as file:
        head = file.read(10)
    if head[:3] != b"\x1f\x8b\x08":
        fail("%s is not compressed with gzip" % what)
        return None
    flags, mtime, extra = head[3], struct.unpack("<I", head[4:8])[0], head[8]
    if flags & 0x08 or mtime != 0:
        fail("%s keeps its file name or time (gzip -n)" % what)
    if extra != 2:
        fail("%s is not compressed at the highest level (gzip -9)" % what)
    with gzip.open(path, "rt", encoding="utf-8") as file:
        return file.read()


def check_manual_page(prefix, args):
    path = os.path.join(prefix, "share/man/man1/vantrel.1.gz")
    if not os.path.isfile(path):
        return
    page = gzip_member(path, "the manual page")
    if page is None:
        return
    header = page.split("\n", 1)[0]
    if not header.startswith(".TH VANTREL 1 ") or '"Vantrel %s"' % args.version not in header:
        fail("the manual page's header %r does not name Vantrel %s" % (header, args.version))
    # Every switch the program reads (the constants of its entry) is described.
    with open(os.path.join(args.source, "src/vantrel/app/AppEntry.cpp"), encoding="utf-8") as file:
        switches = set(re.findall(r'u"(--[a-z][a-z-]*)"_s', file.read()))
    if not switches:
        fail("found no command-line switch in the program's entry")
    described = page.replace("\\-", "-")
    for switch in sorted(switches):
        if switch not in described:
            fail("the manual page does not describe " + switch)
    if shutil.which("man"):
        result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", path], capture_output=True, text=True,
                                timeout=60, env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        if result.returncode != 0 or result.stderr.strip():
            fail("man reports on the manual page (exit %d): %s" % (result.returncode, result.stderr.strip()))


def check_package_docs(prefix, args):
    changelog_path = os.path.join(prefix, "share/doc/vantrel/changelog.Debian.gz")
    if os.path.isfile(changelog_path):
        changelog = gzip_member(changelog_path, "the changelog")
        if changelog is not None:
            first = changelog.split("\n", 1)[0]
            if not first.startswith("vantrel (%s) " % args.package_version):
                fail("the changelog's latest entry %r is not of vantrel %s" % (first, args.package_version))
            signed = re.search(r"^ -- (.+) <[^<>@\s]+@[^<>@\s]+>  \S", changelog, re.MULTILINE)
            if not signed or not signed.group(1).strip():
                fail("the changelog's entry is not signed by a name and an address")
    copyright_path = os.path.join(prefix, "share/doc/vantrel/copyright")
    if not os.path.isfile(copyright_path):
        return
    with open(copyright_path, encoding="utf-8") as file:
        paragraphs = [p for p in file.read().split("\n\n") if p.strip()]
    if not paragraphs or not paragraphs[0].startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"):
        fail("the copyright file is not in Debian's machine-readable format")
        return
    files = {}
    for paragraph in paragraphs[1:]:
        fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", paragraph, re.MULTILINE))
        if "Files" not in fields or not fields.get("Copyright") or not fields.get("License"):
            fail("a paragraph of the copyright file lacks Files, Copyright or License: %r" % paragraph[:80])
            continue
        files[fields["Files"]] = (fields["License"], paragraph)
    if "*" not in files:
        fail("the copyright file has no paragraph for the program (Files: *)")
    font = [value for key, value in files.items() if key.startswith("assets/fonts/")]
    with open(os.path.join(args.source, "assets/fonts/LICENSE-Lato.txt"), encoding="utf-8") as file:
        ofl_text = file.read().split("License: OFL-1.1\n", 1)[1].split("\n\n", 1)[0]
    ofl_lines = [line.rstrip() for line in ofl_text.split("\n")]
    if not font or font[0][0] != "OFL-1.1" or any(line not in font[0][1].split("\n") for line in ofl_lines):
        fail("the copyright file does not carry the bundled font's licence (OFL-1.1) in full")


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
    # A login item that an earlier version wrote for this program, switched on: the start writes it again.
    program_path = os.path.join(prefix, "bin/vantrel")
    autostart = os.path.join(home, ".config/autostart/Vantrel.desktop")
    os.makedirs(os.path.dirname(autostart))
    with open(autostart, "w", encoding="utf-8") as file:
        file.write("[Desktop Entry]\nType=Application\nName=Vantrel\nExec=%s\nTerminal=false\n"
                   "X-GNOME-Autostart-enabled=true\n" % program_path)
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
            check_autostart(autostart, program_path, program)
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


def check_autostart(path, program_path, program):
    deadline = time.monotonic() + 30
    entry = {}
    while program.poll() is None and time.monotonic() < deadline:
        entry = desktop_entry(path) if os.path.isfile(path) else {}
        if "TryExec" in entry:
            break
        time.sleep(0.05)  # polls for the rewritten login item
    if entry.get("TryExec") != program_path or entry.get("Exec") != program_path:
        fail("the login item of an earlier version was not written again with TryExec=%s: %r" % (program_path, entry))
        return
    code, output = run_validator(["desktop-file-validate", path])
    if code != 0 or output:
        fail("desktop-file-validate does not accept the login item (exit %d)" % code)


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
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--release-date", required=True)
    parser.add_argument("--package-version", required=True)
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
        check_program_id(prefix, args)
        check_manual_page(prefix, args)
        check_package_docs(prefix, args)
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
