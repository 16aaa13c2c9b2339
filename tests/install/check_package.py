#!/usr/bin/env python3
"""Builds the Debian package of the build into a temporary folder and checks it as Debian's own tools do.

Its control fields: the build's version with the Debian revision, a maintainer with a name, and the run-time
needs that dpkg-shlibdeps cannot see, libsecret among them (QtKeychain loads it to reach the Secret Service); its
files below /usr, named by the application id; and lintian --pedantic, which must report no error and no warning,
nor the informational tags of a program built without Debian's hardening or stripped without its rules.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAILURES = []

# Run-time needs that the program's links do not show: rclone, FUSE 3 for mounts, Qt's SQLite driver,
# libcurl (loaded with the first mail) and libsecret (loaded by QtKeychain).
DECLARED_NEEDS = ("rclone", "fuse3", "libqt6sql6-sqlite", "libcurl4", "libsecret-1-0")
# Informational tags that show the flags of the build: each one is a fault here.
BUILD_TAGS = {"hardening-no-bindnow", "hardening-no-fortify-functions", "hardening-no-relro", "hardening-no-pie",
              "binary-has-unneeded-section", "unstripped-binary-or-object"}
RESERVED_HOST = re.compile(r"(^|\.)(example|invalid|test|localhost)$|(^|\.)example\.(com|net|org)$")


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message, flush=True)


def run(command, timeout, cwd=None):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout, cwd=cwd)
    return result.returncode, result.stdout, result.stderr


def control_fields(deb):
    code, out, err = run(["dpkg-deb", "-f", deb], 60)
    if code != 0:
        fail("dpkg-deb cannot read the package's control fields: " + err.strip())
        return {}
    fields = {}
    for name, value in re.findall(r"^([A-Za-z-]+): (.*(?:\n .*)*)", out, re.MULTILINE):
        fields[name] = value
    print(out, flush=True)
    return fields


def check_fields(fields, args):
    if fields.get("Version") != args.package_version:
        fail("the package's version is %r, not %r" % (fields.get("Version"), args.package_version))
    maintainer = re.fullmatch(r"([^<>]*\S)\s*<[^<>@\s]+@[^<>@\s]+>", fields.get("Maintainer", ""))
    if not maintainer:
        fail("the package's maintainer %r is not a name with an address" % fields.get("Maintainer"))
    depends = {re.split(r"[\s(]", part.strip(), 1)[0] for part in fields.get("Depends", "").split(",")}
    for need in DECLARED_NEEDS:
        if need not in depends:
            fail("the package does not depend on " + need)
    # Opening a folder in the file manager and the help pages in the browser goes through xdg-open.
    recommends = {re.split(r"[\s(]", part.strip(), 1)[0] for part in fields.get("Recommends", "").split(",")}
    if "xdg-utils" not in depends | recommends:
        fail("the package neither depends on nor recommends xdg-utils, which opens folders and help pages")
    homepage = fields.get("Homepage")
    if homepage is not None:
        host = re.sub(r"^[a-zA-Z]+://([^/:]+).*$", r"\1", homepage).lower()
        if RESERVED_HOST.search(host) or not homepage.startswith("https://"):
            fail("the package's homepage %r cannot be reached" % homepage)


def check_contents(deb, args):
    code, out, err = run(["dpkg-deb", "-c", deb], 60)
    if code != 0:
        fail("dpkg-deb cannot list the package: " + err.strip())
        return
    files = {line.split(None, 5)[5].split(" -> ")[0] for line in out.splitlines() if len(line.split(None, 5)) == 6}
    for path in ("./usr/bin/vantrel", "./usr/share/applications/%s.desktop" % args.app_id,
                 "./usr/share/metainfo/%s.metainfo.xml" % args.app_id, "./usr/share/man/man1/vantrel.1.gz",
                 "./usr/share/doc/vantrel/copyright", "./usr/share/doc/vantrel/changelog.Debian.gz"):
        if path not in files:
            fail("the package does not hold " + path)


def check_lintian(deb, unoptimised):
    lintian = shutil.which("lintian")
    if not lintian:
        fail("lintian is not installed (scripts/setup installs it)")
        return
    code, out, err = run([lintian, "--pedantic", "-I", "--show-overrides", deb], 900)
    print("$ lintian --pedantic -I --show-overrides " + os.path.basename(deb) + "\n" + out + err, flush=True)
    tags = re.findall(r"^([EWIPXO]): vantrel(?: [a-z]+)?: (\S+)", out, re.MULTILINE)
    for kind, tag in tags:
        if kind in ("E", "W"):
            fail("lintian reports %s: %s" % (kind, tag))
        elif tag in BUILD_TAGS and not (unoptimised and tag == "hardening-no-fortify-functions"):
            fail("lintian reports %s: %s (the build's flags)" % (kind, tag))
    if code not in (0, 1) or (code == 1 and not tags) or "internal error" in err.lower():
        fail("lintian did not run through (exit %d)" % code)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--package-version", required=True)
    # A build without the optimiser (Debug, the sanitizers' build) cannot have the C library's checked
    # functions, which need it: there lintian rightly says so, and the other tags still count.
    parser.add_argument("--unoptimised", action="store_true")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="vantrel-package-", dir="/tmp")
    # cmake's install, which cpack runs, lists its files in the build folder's install_manifest.txt, the list
    # that uninstalls a real install (README): the one made before stays as it was, and none is left behind where
    # there was none. A stand-in list is put there first so the check holds on a build never installed.
    manifest = os.path.join(args.build, "install_manifest.txt")
    kept_manifest = os.path.join(scratch, "install_manifest.txt")
    stand_in = "/usr/local/bin/vantrel-never-installed\n"
    try:
        had_manifest = os.path.exists(manifest)
        if had_manifest:
            shutil.copy2(manifest, kept_manifest)
        with open(manifest, "w") as out_file:
            out_file.write(stand_in)
        try:
            code, out, err = run([args.cpack, "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"),
                                  "-B", os.path.join(scratch, "out")], 600, cwd=scratch)
            after = ""
            if os.path.exists(manifest):
                with open(manifest) as in_file:
                    after = in_file.read()
            if after != stand_in:
                fail("building the package rewrote the build folder's install_manifest.txt, which now lists "
                     + (after.split("\n", 1)[0] or "nothing"))
        finally:
            if had_manifest:
                shutil.copy2(kept_manifest, manifest)
            elif os.path.exists(manifest):
                os.remove(manifest)
        debs = glob.glob(os.path.join(scratch, "out", "*.deb"))
        if code != 0 or len(debs) != 1:
            print(out + err)
            fail("cpack made no package (exit %d)" % code)
            return 1
        deb = debs[0]
        print("built " + os.path.basename(deb), flush=True)
        check_fields(control_fields(deb), args)
        check_contents(deb, args)
        check_lintian(deb, args.unoptimised)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("package: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
