#!/usr/bin/env python3
"""A packager's version reaches everything that names one, and CPack's own version is refused.

Configures the source into temporary folders (without tests and benchmarks; nothing is built): with another
version, release day and Debian revision, the program's compile definition, the metainfo's release, the manual
page, the changelog and the package's version all carry them; a version given through CPack's variables, which
would change the package alone, and a version Debian cannot take stop the configuration with a clear message.
"""
import argparse
import datetime
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message, flush=True)


def configure(args, folder, options):
    command = [args.cmake, "-S", args.source, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
               "-DVANTREL_BUILD_TESTS=OFF", "-DVANTREL_BUILD_BENCH=OFF"] + options
    result = subprocess.run(command, capture_output=True, text=True, timeout=240)
    return result.returncode, result.stdout + result.stderr


def read(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except OSError as error:
        fail("the configuration wrote no %s: %s" % (os.path.basename(path), error))
        return ""


def check_override(args, folder):
    version, day, revision = "2.3.4~rc1", "2027-03-01", "2"
    code, output = configure(args, folder, ["-DVANTREL_VERSION=" + version, "-DVANTREL_RELEASE_DATE=" + day,
                                            "-DVANTREL_DEBIAN_REVISION=" + revision])
    if code != 0:
        print(output)
        fail("the configuration with another version failed (exit %d)" % code)
        return
    stage = os.path.join(folder, "install-stage")
    metainfo = read(os.path.join(stage, args.app_id + ".metainfo.xml"))
    if '<release version="%s" date="%s"/>' % (version, day) not in metainfo:
        fail("the metainfo does not list the release %s of %s" % (version, day))
    page = read(os.path.join(stage, "vantrel.1")).split("\n", 1)[0]
    if '"%s" "Vantrel %s"' % (day, version) not in page:
        fail("the manual page's header %r does not name %s of %s" % (page, version, day))
    changelog = read(os.path.join(stage, "changelog.Debian"))
    stamp = datetime.date.fromisoformat(day).strftime("%a, %d %b %Y 00:00:00 +0000")
    if not changelog.startswith("vantrel (%s-%s) " % (version, revision)) or ">  %s\n" % stamp not in changelog:
        fail("the changelog is not of %s-%s on %s:\n%s" % (version, revision, stamp, changelog))
    cpack = read(os.path.join(folder, "CPackConfig.cmake"))
    for name, value in (("CPACK_PACKAGE_VERSION", version), ("CPACK_DEBIAN_PACKAGE_RELEASE", revision)):
        if 'set(%s "%s")' % (name, value) not in cpack:
            fail("the package's %s is not %s" % (name, value))
    # Every compilation that is told a version is told this one; the program's entry among them.
    with open(os.path.join(folder, "compile_commands.json"), encoding="utf-8") as file:
        commands = json.load(file)
    told = {}
    for entry in commands:
        for argument in shlex.split(entry["command"]):
            if argument.startswith("-DVANTREL_VERSION="):
                told.setdefault(argument.split("=", 1)[1].strip('"'), []).append(entry["file"])
    if set(told) != {version}:
        fail("the compilations are told the versions %s, not %s alone" % (sorted(told), version))
    # The program's entry (app/AppEntry.cpp) compiles with the GUI library, alone or in one of its batches.
    if not any("/vantrel_gui.dir/" in path or path.endswith("/app/AppEntry.cpp") for path in told.get(version, [])):
        fail("the GUI, which holds the program's entry, is not told the version")


def check_refused(args, folder, options, expected):
    code, output = configure(args, folder, options)
    if code == 0 or expected not in output:
        print(output)
        fail("the configuration with %s went on or did not say %r (exit %d)" % (" ".join(options), expected, code))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--app-id", required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="vantrel-version-", dir="/tmp")
    try:
        check_override(args, os.path.join(scratch, "override"))
        for name, options, expected in (
                ("cpack", ["-DCPACK_PACKAGE_VERSION=9.9.9"], "-DVANTREL_VERSION=<version> instead"),
                ("cpack-debian", ["-DCPACK_DEBIAN_PACKAGE_VERSION=9.9.9"], "-DVANTREL_VERSION=<version> instead"),
                ("hyphen", ["-DVANTREL_VERSION=1.0-beta"], "VANTREL_VERSION '1.0-beta' is no version"),
                ("day", ["-DVANTREL_VERSION=1.0.1", "-DVANTREL_RELEASE_DATE=1.3.2027"],
                 "VANTREL_RELEASE_DATE '1.3.2027' is no day")):
            check_refused(args, os.path.join(scratch, name), options, expected)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("version: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
