#!/usr/bin/env bash
# Reads a release as the CI workflow makes it on the tag of the project's
# version of a repository owner/zapusk (tests/release/tag.sh), and checks what a Windows
# user, Scoop and winget get out of it: both archives, each with exactly zapusk.exe, README.txt
# and LICENSE.txt in one folder; the programs as built; the texts as
# Windows-1251 with CR LF line ends, the README saying what its UTF-8 source
# says, with the project's page; SHA256SUMS that lists every other file
# under the name it is published with, and that sha256sum -c accepts in a
# folder of the files as they are uploaded; manifests whose hashes and
# folders match the archives and the packages, and whose every address is a
# file of the release or the page. Also release.sh's refusals of a release
# folder: an address that the manifests could misread, a folder that is
# not a release of ours, or one that cannot be listed.
# Usage: contents.sh BUILD_DIR (the build tree holding win-i686 and win-x86_64)
source "$(dirname "$0")/common.sh"
build=$1
page=$tag_page base=$tag_base
release=$(tag_release "$build" "$work/release")
check "the release is there: [$release]" '[ -f "$release/SHA256SUMS" ]'
version=$(build_version "$build")
files=$(cd "$release" && ls | tr '\n' ' ')
check "the release holds the three archives, both packages, SHA256SUMS, zapusk.json and winget/, not: $files" \
    '[ "$files" = "SHA256SUMS winget zapusk-$version-tests.zip zapusk-$version-win32.msi zapusk-$version-win32.zip zapusk-$version-win64.msi zapusk-$version-win64.zip zapusk.json " ]'
# The files as the workflow uploads them (publish.sh files), downloaded into
# one folder.
mkdir -p "$work/downloads"
uploaded=$(bash "$ROOT/tools/publish.sh" files "$release" 2>&1) && xargs -r -d '\n' cp -t "$work/downloads" <<<"$uploaded"
check "sha256sum -c accepts SHA256SUMS in a folder of the uploaded files: [$(ls "$work/downloads" | tr '\n' ' ')]" \
    '(cd "$work/downloads" && sha256sum --quiet -c SHA256SUMS)'
# CR LF after every line, the last included; no CR or LF on its own.
crlf_only() { perl -0777 -ne 'exit(/\r(?!\n)|(?<!\r)\n|[^\n]\z/ ? 1 : 0)' "$1"; }
listed=$(cut -d" " -f3 "$release/SHA256SUMS" | LC_ALL=C sort)
# The Windows job checks the release folder as the artifact holds it by
# these names: each must be one file of it.
check "each name in SHA256SUMS is one file of the release folder" \
    'while read -r name; do [ "$(find "$release" -type f -name "$name" | wc -l)" -eq 1 ] || { echo "   $name"; exit 1; }; done <<<"$listed"'
check "SHA256SUMS lists every other file of the release, by its name alone: [$listed]" \
    '[ "$listed" = "$(cd "$release" && find . -type f ! -name SHA256SUMS | sed "s|.*/||" | LC_ALL=C sort)" ] && [ "$(wc -l <<<"$listed")" -eq 10 ]'
# Every address in a manifest (a string value that is one; the winget
# schema's comment is none) is the page or a file of the release.
check "every address in the manifests is the page or a file of the release" '/usr/bin/python3 - "$release" "$base" "$page" <<"PY"
import json, os, sys, yaml
release, base, page = sys.argv[1:4]
def strings(value):
    if isinstance(value, dict):
        for item in value.values(): yield from strings(item)
    elif isinstance(value, list):
        for item in value: yield from strings(item)
    elif isinstance(value, str): yield value
problems, seen = [], 0
for folder, _, names in os.walk(release):
    for name in names:
        path = os.path.join(folder, name)
        if name.endswith(".json"): document = json.load(open(path))
        elif name.endswith(".yaml"): document = yaml.safe_load(open(path, encoding="utf-8"))
        else: continue
        for text in strings(document):
            if "://" not in text: continue
            seen += 1
            if text != page and not (text.startswith(base + "/") and os.path.isfile(os.path.join(release, text[len(base) + 1:]))):
                problems.append("%s: %s" % (os.path.relpath(path, release), text))
for problem in problems: print("   " + problem)
print("   addresses seen: %d" % seen) if problems or seen < 7 else None
sys.exit(1 if problems or seen < 7 else 0)
PY'

# The tests' archive: run-tests.cmd and its README with CR LF line ends, the
# fixtures, and the test programs of each edition, each for its processor.
kit=zapusk-$version-tests
unzip -q "$release/$kit.zip" -d "$work"
# The files that the build lists as the kit's, in ls order.
programs=$(LC_ALL=C sort "$build/win-i686/tests/wine/kit-programs.txt" | tr '\n' ' ' | sed 's/ $//')
check "the build lists the kit's programs, with run-tests.exe and e2e.exe among them: $programs" \
    'grep -q "run-tests.exe" <<<"$programs" && grep -q "e2e.exe" <<<"$programs"'
check "both editions list the same kit programs" \
    'cmp -s "$build/win-i686/tests/wine/kit-programs.txt" "$build/win-x86_64/tests/wine/kit-programs.txt"'
for edition in "win32 pei-i386" "win64 pei-x86-64"; do
    read -r suffix format <<<"$edition"
    check "$kit/$suffix holds the test programs and the package of the next version: $(ls "$work/$kit/$suffix" 2>/dev/null | tr "\n" " ")" \
        '[ "$(ls "$work/$kit/$suffix" | tr "\n" " ")" = "$(printf "%s\n" $programs next-version.msi | LC_ALL=C sort | tr "\n" " ")" ]'
    for program in $programs; do
        check "$kit/$suffix/$program is for its processor" 'x86_64-w64-mingw32-objdump -f "$work/$kit/$suffix/$program" 2>/dev/null | grep -q "file format $format"'
    done
done
check "$kit holds run-tests.cmd, README.txt and the fixtures" \
    '[ -f "$work/$kit/run-tests.cmd" ] && [ -f "$work/$kit/README.txt" ] && cmp -s "$work/$kit/fixtures/help.txt" "$ROOT/tests/fixtures/help.txt"'
check "run-tests.cmd and the README end every line with CR LF" 'crlf_only "$work/$kit/run-tests.cmd" && crlf_only "$work/$kit/README.txt"'
# The exit status as the runner gives it: a run in which every group was
# skipped has proved nothing, and fails (under-wine.sh runs one).
check "$kit/README.txt names its version and says when its exit status is 0" \
    'tr -d "\r" <"$work/$kit/README.txt" | tr "\n" " " | grep -q "ZAPUSK $version .*exit status is 0 when no group failed and at least one passed"'

# The README as dist/README.txt.in says it, the project's page named after
# the paragraph on reporting problems.
expected_readme=$(sed "s/@PROJECT_VERSION@/$version/g; /^запуска и что произошло\.$/a Страница проекта: $page" "$ROOT/dist/README.txt.in")

for edition in "i686 win32" "x86_64 win64"; do
    read -r arch suffix <<<"$edition"
    folder=zapusk-$version-$suffix
    zip=$release/$folder.zip
    listing=$(unzip -Z1 "$zip" | tr '\n' ' ')
    check "$folder.zip holds exactly the folder and its three files, in order, not: $listing" \
        '[ "$listing" = "$folder/ $folder/zapusk.exe $folder/README.txt $folder/LICENSE.txt " ]'
    mkdir -p "$work/$suffix"
    (cd "$work/$suffix" && unzip -q "$zip")
    unpacked=$work/$suffix/$folder
    check "$folder: zapusk.exe is the $arch one built" 'cmp -s "$build/win-$arch/src/zapusk.exe" "$unpacked/zapusk.exe"'
    readme=$unpacked/README.txt
    decoded=$(iconv -f CP1251 -t UTF-8 "$readme" | tr -d '\r')
    check "$folder: README.txt is not UTF-8 (a Russian Notepad would show it garbled)" \
        '! iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1'
    check "$folder: README.txt read as Windows-1251 says what dist/README.txt.in says, with the page" \
        '[ "$decoded" = "$expected_readme" ] && grep -qx "Страница проекта: $page" <<<"$decoded"'
    check "$folder: README.txt ends every line with CR LF" 'crlf_only "$readme"'
    check "$folder: LICENSE.txt is the MIT license with CR LF" \
        'head -n1 "$unpacked/LICENSE.txt" | grep -q "^MIT License" && crlf_only "$unpacked/LICENSE.txt"'
    # What was packed, read as a Windows user reads it.
    check "$folder: README.txt shows the usage, the version and which edition to take" \
        'grep -q "ZAPUSK \[" <<<"$decoded" && grep -q "ZAPUSK $version" <<<"$decoded" && grep -q "win64" <<<"$decoded" && grep -q "SysWOW64" <<<"$decoded" && grep -q "Sysnative" <<<"$decoded"'
    check "$folder: README.txt shows the ZAPUSK line for each usual hidden-window VBScript line, and the way around what it does not do" \
        'grep -q "wscript.exe" <<<"$decoded" && grep -q "Run \"backup.bat\", 0" <<<"$decoded" && grep -q "zapusk backup.bat hide" <<<"$decoded" && grep -q "zapusk backup.bat min" <<<"$decoded" && grep -q "@call" <<<"$decoded"'
done

# The Scoop manifest, read as JSON, against the archives.
check "zapusk.json matches the archives" 'python3 - "$release" "$version" "$base" "$page" <<"PY"
import hashlib, json, sys
folder, version, base, page = sys.argv[1:5]
manifest = json.load(open(folder + "/zapusk.json"))
def sha256(name): return hashlib.sha256(open(folder + "/" + name, "rb").read()).hexdigest()
problems = []
def expect(what, actual, wanted):
    if actual != wanted: problems.append("%s: %r, not %r" % (what, actual, wanted))
expect("version", manifest.get("version"), version)
expect("homepage", manifest.get("homepage"), page)
expect("license", manifest.get("license"), "MIT")
expect("bin", manifest.get("bin"), "zapusk.exe")
expect("has a description", bool(manifest.get("description")), True)
for bits, suffix in (("32bit", "win32"), ("64bit", "win64")):
    entry = manifest.get("architecture", {}).get(bits, {})
    name = "zapusk-%s-%s" % (version, suffix)
    expect(bits + " url", entry.get("url"), base + "/" + name + ".zip")
    expect(bits + " hash", entry.get("hash"), sha256(name + ".zip"))
    expect(bits + " extract_dir", entry.get("extract_dir"), name)
for problem in problems: print("   " + problem)
sys.exit(1 if problems else 0)
PY'

# The winget manifests, read as YAML, against each other and the archives.
# Debian's python3, which python3-yaml serves, whatever python3 comes first
# on the PATH.
check "the winget manifests match each other and the archives" '/usr/bin/python3 - "$release" "$version" "$base" "$page" <<"PY"
import hashlib, os, subprocess, sys, zipfile, yaml
release, version, base, page = sys.argv[1:5]
folder = os.path.join(release, "winget/manifests/z/Zapusk/Zapusk", version)
names = {"version": "Zapusk.Zapusk.yaml", "installer": "Zapusk.Zapusk.installer.yaml",
         "defaultLocale": "Zapusk.Zapusk.locale.ru-RU.yaml", "locale": "Zapusk.Zapusk.locale.en-US.yaml"}
problems = []
def expect(what, actual, wanted):
    if actual != wanted: problems.append("%s: %r, not %r" % (what, actual, wanted))
expect("the files of " + folder, sorted(os.listdir(folder)), sorted(names.values()))
manifests = {}
for kind, name in names.items():
    text = open(os.path.join(folder, name), encoding="utf-8").read()
    expect(name + " first line", text.splitlines()[0],
           "# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.1.12.0.schema.json" % kind)
    manifest = manifests[kind] = yaml.safe_load(text)
    expect(name + " identifier", manifest.get("PackageIdentifier"), "Zapusk.Zapusk")
    expect(name + " version", manifest.get("PackageVersion"), version)
    expect(name + " type", manifest.get("ManifestType"), kind)
    expect(name + " manifest version", manifest.get("ManifestVersion"), "1.12.0")
expect("default locale", manifests["version"].get("DefaultLocale"), "ru-RU")
for kind, locale in (("defaultLocale", "ru-RU"), ("locale", "en-US")):
    manifest = manifests[kind]
    expect(kind + " locale", manifest.get("PackageLocale"), locale)
    expect(kind + " license", manifest.get("License"), "MIT")
    expect(kind + " page", manifest.get("PackageUrl"), page)
    for field in ("Publisher", "PackageName", "ShortDescription"):
        expect(kind + " has " + field, bool(manifest.get(field)), True)
expect("moniker", manifests["defaultLocale"].get("Moniker"), "zapusk")
installer = manifests["installer"]
entries = installer.get("Installers") or []
expect("installers", [(entry.get("Architecture"), entry.get("InstallerType"), entry.get("Scope")) for entry in entries],
       [("x86", "msi", "machine"), ("x86", "zip", None), ("x64", "msi", "machine"), ("x64", "zip", None)])
def property_of(package, name):
    table = subprocess.run(["msiinfo", "export", package, "Property"], capture_output=True, text=True).stdout
    return dict(line.split("\t", 1) for line in table.replace("\r", "").splitlines()[3:]).get(name)
for entry in entries:
    suffix = {"x86": "win32", "x64": "win64"}.get(entry.get("Architecture"))
    name = "zapusk-%s-%s" % (version, suffix)
    kind = entry.get("InstallerType")
    file = os.path.join(release, name + "." + kind)
    expect(suffix + " " + kind + " url", entry.get("InstallerUrl"), base + "/" + name + "." + kind)
    expect(suffix + " " + kind + " hash", entry.get("InstallerSha256"),
           hashlib.sha256(open(file, "rb").read()).hexdigest().upper())
    if kind == "msi":
        code = property_of(file, "ProductCode")
        expect(suffix + " product code", entry.get("ProductCode"), code)
        expect(suffix + " folder switch", entry.get("InstallerSwitches"), {"InstallLocation": "INSTALLDIR=\"<INSTALLPATH>\""})
        expect(suffix + " entries", entry.get("AppsAndFeaturesEntries"),
               [{"DisplayName": property_of(file, "ProductName"), "Publisher": property_of(file, "Manufacturer"),
                 "DisplayVersion": version, "ProductCode": code, "UpgradeCode": property_of(file, "UpgradeCode"),
                 "InstallerType": "msi"}])
        continue
    expect(suffix + " nested installer type", entry.get("NestedInstallerType"), "portable")
    files = entry.get("NestedInstallerFiles") or [{}]
    expect(suffix + " one nested file", len(files), 1)
    path = files[0].get("RelativeFilePath", "")
    expect(suffix + " nested file", path, name + "\\zapusk.exe")
    expect(suffix + " nested file in the zip", path.replace("\\", "/") in zipfile.ZipFile(file).namelist(), True)
    expect(suffix + " alias", files[0].get("PortableCommandAlias"), "zapusk")
for problem in problems: print("   " + problem)
sys.exit(1 if problems else 0)
PY'

# Without --url-base there are no manifests, and without --page the README
# is dist/README.txt.in's.
plain=$(ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --out "$work/plain" | tail -n1)
check "without --url-base no zapusk.json and no winget/ are written" \
    '[ -f "$plain/SHA256SUMS" ] && [ ! -e "$plain/zapusk.json" ] && [ ! -e "$plain/winget" ]'
plain_readme=$(unzip -p "$plain/zapusk-$version-win32.zip" "zapusk-$version-win32/README.txt" | iconv -f CP1251 -t UTF-8 | tr -d '\r')
check "without --page README.txt says what dist/README.txt.in says" \
    '[ "$plain_readme" = "$(sed "s/@PROJECT_VERSION@/$version/g" "$ROOT/dist/README.txt.in")" ]'
# An address that JSON or YAML would read as more than text is refused, and
# --url-base without --page.
for bad in 'https://x/"' "https://x/'" 'https://x/a #b' $'https://x/a\nb: c' $'https://x/a\x01b' $'https://x/a\xc2\x85b' $'https://x/a\xe2\x80\xa8b' \
    $'https://x/a\xc2\xa0b' $'https://x/a\xe2\x80\x8bb'; do
    check "a --url-base of [$bad] is refused" \
        '! ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --url-base "$bad" --page "$page" --out "$work/bad" 2>/dev/null && [ ! -e "$work/bad" ]'
    check "a --page of [$bad] is refused" \
        '! ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --url-base "$base" --page "$bad" --out "$work/bad" 2>/dev/null && [ ! -e "$work/bad" ]'
done
got=$(ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --url-base "$base" --out "$work/bad" 2>&1)
check "--url-base without --page is refused, saying so: [$got]" '[ ! -e "$work/bad" ] && grep -q "needs --page" <<<"$got"'
# The package names the page in code page 1251.
got=$(ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --url-base "$base" --page "https://example.org/münchen" --out "$work/bad" 2>&1)
check "a --page with a letter that code page 1251 lacks is refused, saying so: [$got]" \
    '[ ! -e "$work/bad" ] && grep -q "code page 1251" <<<"$got"'

# The release folder: a new or empty one, or an earlier release, which is
# replaced; a folder that holds anything else is refused and left as it was.
mkdir -p "$work/empty"
check "an empty folder takes the release" \
    'ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --out "$work/empty" >/dev/null 2>&1 && [ -f "$work/empty/SHA256SUMS" ]'
cp -r "$release" "$work/earlier"
check "an earlier release is replaced: the manifest it had is gone" \
    'ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --out "$work/earlier" >/dev/null 2>&1 && [ -f "$work/earlier/SHA256SUMS" ] && [ ! -e "$work/earlier/zapusk.json" ]'
mkdir -p "$work/mine/sub"
echo "a user's file" >"$work/mine/keep.txt"
echo "another" >"$work/mine/sub/deep.txt"
cp "$work/plain/SHA256SUMS" "$work/mine/"
ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --out "$work/mine" >"$work/mine.log" 2>&1
status=$?
check "a folder that holds a user's file is refused, saying so: $(tail -n1 "$work/mine.log")" \
    '[ "$status" -ne 0 ] && grep -q "not a release of ours" "$work/mine.log"'
check "the refused folder keeps every file it had" \
    '[ "$(cat "$work/mine/keep.txt")" = "a user'"'"'s file" ] && [ -f "$work/mine/sub/deep.txt" ] && cmp -s "$work/mine/SHA256SUMS" "$work/plain/SHA256SUMS" && [ "$(ls -A "$work/mine" | wc -l)" -eq 3 ]'
# Files that come into the folder after it was first looked at, while the
# release is being made: a zip ahead of the real one on the PATH adds them
# the first time it is called, so that no timing decides the case.
cp -r "$work/plain" "$work/later"
cp "$work/later/SHA256SUMS" "$work/later.sums"
mkdir -p "$work/late-tool"
cat >"$work/late-tool/zip" <<TOOL
#!/bin/sh
if [ ! -e "$work/later/notes.txt" ]; then
    echo "written meanwhile" >"$work/later/notes.txt"
    mkdir -p "$work/later/drafts" && echo "a draft" >"$work/later/drafts/a.txt"
fi
exec $(command -v zip) "\$@"
TOOL
chmod +x "$work/late-tool/zip"
PATH=$work/late-tool:$PATH ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --out "$work/later" >"$work/later.log" 2>&1
status=$?
check "a folder that took files while the release was made is refused, saying so: $(tail -n1 "$work/later.log")" \
    '[ "$status" -ne 0 ] && grep -q "while the release was made" "$work/later.log"'
check "the files that came meanwhile are kept, and the earlier release with them" \
    '[ -f "$work/later/notes.txt" ] && [ -f "$work/later/drafts/a.txt" ] && cmp -s "$work/later/SHA256SUMS" "$work/later.sums" && [ -n "$(ls "$work/later"/zapusk-*-win32.zip)" ]'
# The folder given as ., .., ./x or through a symbolic link is the folder
# itself: the release is written there, and the work folder of the release
# lies beside it, not inside it. The release with manifests has a folder of
# its own, winget/, to give .. from.
released_in() { # FOLDER_TO_RUN_IN OUT: the folder the release said it wrote
    (cd "$1" && ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --url-base "$base" --page "$page" --out "$2" 2>"$work/forms.log" | tail -n1)
}
mkdir -p "$work/forms/here" "$work/forms/linked"
ln -s "$work/forms/linked" "$work/forms/link"
for form in ".|$work/forms/here|$work/forms/here" \
    "..|$work/forms/here/winget|$work/forms/here" \
    "./fresh|$work/forms|$work/forms/fresh" \
    "$work/forms/link|$work|$work/forms/linked"; do
    IFS='|' read -r given from expected <<<"$form"
    wrote=$(released_in "$from" "$given")
    check "--out $given, given in ${from#"$work"/}, writes the release into ${expected#"$work"/}: it said [$wrote], $(tail -n1 "$work/forms.log")" \
        '[ "$wrote" = "$(realpath "$expected")" ] && (cd "$expected" && sha256sum --quiet --ignore-missing -c SHA256SUMS)'
done
check "the symbolic link is left a link" '[ -L "$work/forms/link" ]'
check "no work folder of the release is left in the forms' folders" \
    '[ -z "$(find "$work/forms" -name ".zapusk-release*")" ]'

# A folder that cannot be listed may hold anything: refused, and left as
# it is. Its owner may write into it and enter it, but not list it (mode
# 333); root lists any folder through its capabilities, so root runs the
# release without them (an empty bounding set), as the same user in the same
# tree: no other user is needed, who might not reach the tree at all. The
# release runs no Wine: ZAPUSK_QEMU, whose check needs a user namespace that
# root without its capabilities cannot map, is left out.
mkdir -p "$work/unlisted/winget"
chmod 333 "$work/unlisted"
as_lister=()
[ "$(id -u)" -ne 0 ] || as_lister=(setpriv --inh-caps=-all --bounding-set=-all --)
got=$("${as_lister[@]}" env -u ZAPUSK_QEMU ZAPUSK_BUILD="$build" bash "$ROOT/tools/release.sh" --out "$work/unlisted" 2>&1)
chmod 755 "$work/unlisted"
check "a folder that cannot be listed is refused, saying so: [$(tail -n1 <<<"$got")]" \
    'grep -q "cannot be listed" <<<"$got" && [ -d "$work/unlisted/winget" ]'

echo "not a folder" >"$work/file"
check "a file given as the folder is refused and kept" \
    '! ZAPUSK_BUILD=$build bash "$ROOT/tools/release.sh" --out "$work/file" >/dev/null 2>&1 && [ "$(cat "$work/file")" = "not a folder" ]'
check "no work folder of the release is left behind" '[ -z "$(ls -A "$work" | grep "^\.zapusk-release")" ]'

verdict release
