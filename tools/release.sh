#!/usr/bin/env bash
# Builds both editions of zapusk.exe and writes the release into one folder:
# each edition's zip and Windows Installer package, the test kit, SHA256SUMS
# and, with --url-base, the Scoop and winget manifests. Prints the folder
# last (installs what is missing). What the folder holds,
# and what makes its bytes the same build after build: docs/release.md.
#
# Usage: bash tools/release.sh [--sign FILE.p12 [--timestamp URL]] [--url-base URL --page URL] [--out DIR]
#   --sign FILE.p12  sign with Authenticode (SHA-256) both programs and the
#                    kit's programs before they are packed, then both
#                    packages and the kit's next-version.msi, with the
#                    certificate and key in FILE.p12
#                    (older files, RC2-40 encrypted, too); its password is
#                    read from ZAPUSK_SIGN_PASSWORD, which is taken out of
#                    the environment before anything else runs.
#   --timestamp URL  have each signature time-stamped by the RFC 3161
#                    time-stamp authority at URL, so that it stays valid
#                    after the certificate has expired.
#   --url-base URL   where the archives will be published: the download
#                    addresses of the Scoop and winget manifests are
#                    URL/<archive>.
#   --page URL       the project's page (its repository's address), which
#                    the manifests name as the project's home and the
#                    archives' README.txt as the place to report problems;
#                    --url-base needs it, since every address in a
#                    manifest is either a file of the release or this page.
#   --out DIR        the release folder (default build/release): a new or
#                    empty folder, or one that holds an earlier release and
#                    nothing else, which is replaced. Any other is refused:
#                    the release never deletes what it did not make. A
#                    symbolic link stands for the folder it leads to.
#
set -euo pipefail

usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0" >&2; exit 2; }
fail() { echo "release: $*" >&2; exit 1; }

sign="" timestamp="" url_base="" page="" out=""
while [ $# -gt 0 ]; do
    case $1 in
    --sign) [ $# -ge 2 ] || usage; sign=$2; shift 2 ;;
    --timestamp) [ $# -ge 2 ] || usage; timestamp=$2; shift 2 ;;
    --url-base) [ $# -ge 2 ] || usage; url_base=${2%/}; shift 2 ;;
    --page) [ $# -ge 2 ] || usage; page=${2%/}; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    *) usage ;;
    esac
done
# Checked before anything is built or written.
[ -z "$timestamp" ] || [ -n "$sign" ] || fail "--timestamp goes with --sign"
if [ -n "$sign" ]; then
    [ -f "$sign" ] && [ -r "$sign" ] || fail "cannot read the certificate file $sign"
    [ -n "${ZAPUSK_SIGN_PASSWORD+set}" ] || fail "--sign needs the certificate's password in ZAPUSK_SIGN_PASSWORD"
    # Kept by this script alone: the build's tools never see it.
    password=$ZAPUSK_SIGN_PASSWORD
    unset ZAPUSK_SIGN_PASSWORD
    sign=$(cd "$(dirname "$sign")" && pwd)/$(basename "$sign")
fi
# Written into JSON and YAML as they stand: nothing that either would read as
# more than text. Blanks and control and format characters are Unicode's,
# whatever the caller's locale, asked of perl (a NEL or a line separator is
# a line break to YAML; a no-break or zero-width space, a direction mark or
# a byte order mark hides in the address); text that is not UTF-8 is
# refused too.
address_ok() {
    local LC_ALL=C.UTF-8
    [[ $1 =~ ^https?://[^[:space:][:cntrl:]\"\'\\]+$ ]] &&
        perl -MEncode -e 'my $text = eval { Encode::decode("UTF-8", $ARGV[0], Encode::FB_CROAK) };
            exit(defined $text && $text !~ /[\p{White_Space}\p{Cc}\p{Cf}\p{Z}]/ ? 0 : 1)' -- "$1"
}
for option in "--url-base $url_base" "--page $page"; do
    if [ -n "${option#* }" ] && ! address_ok "${option#* }"; then
        fail "${option%% *} takes an http or https address without blanks, control characters, quotes or backslashes: ${option#* }"
    fi
done
[ -z "$url_base" ] || [ -n "$page" ] || fail "--url-base needs --page, the project's page, which the manifests name"
source "$(dirname "$0")/msi.sh"
# Programs and Features shows the page from the package, in code page 1251.
fits_code_page "$page" || fail "--page takes an address that code page 1251 can hold (Latin and Cyrillic letters): $page"

source "$(dirname "$0")/setup.sh"
out=${out:-$BUILD/release}
# The folder itself, resolved before anything else: given as ., .., ./x or
# through a symbolic link, the folder beside which the release is made
# (dirname) is then the one that holds it, not the folder itself.
out=$(realpath -m -- "$out")
[ "$out" != / ] || fail "--out / is not a release folder"
mkdir -p "$(dirname "$out")"

# What a release folder holds; a folder that holds an earlier release has
# SHA256SUMS and no name outside this list.
is_release_entry() {
    case $1 in
    SHA256SUMS | zapusk.json | winget | zapusk-*-win32.zip | zapusk-*-win64.zip | zapusk-*-tests.zip) return 0 ;;
    zapusk-*-win32.msi | zapusk-*-win64.msi) return 0 ;;
    *) return 1 ;;
    esac
}
holds_earlier_release() {
    local entry
    [ -f "$1/SHA256SUMS" ] || return 1
    for entry in "$1"/* "$1"/.[!.]* "$1"/..?*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        is_release_entry "$(basename "$entry")" || return 1
    done
}
if [ -L "$out" ] || { [ -e "$out" ] && [ ! -d "$out" ]; }; then
    fail "--out $out is not a folder: give a new or empty folder, or an earlier release's"
fi
# Whether the folder DIR holds anything; one that cannot be listed fails.
holds_anything() {
    local entries
    entries=$(ls -A -- "$1") || fail "--out $1 cannot be listed, to tell whether it holds files that are not a release of ours"
    [ -n "$entries" ]
}
if [ -d "$out" ] && holds_anything "$out" && ! holds_earlier_release "$out"; then
    fail "--out $out holds files that are not a release of ours: give a new or empty folder, or an earlier release's"
fi

# The certificate opens with the password and holds a private key: each
# cause of a failure is told apart here, before the signing tool is run.
# A file that OpenSSL 1.x exported, its key encrypted with RC2-40, opens only
# with OpenSSL 3's legacy ciphers, as the signing tool opens it too.
if [ -n "$sign" ]; then
    legacy=()
    pkcs12() { openssl pkcs12 -in "$sign" -passin fd:3 "${legacy[@]}" "$@" 2>&1 3< <(printf '%s\n' "$password"); }
    if ! opened=$(pkcs12 -noout); then
        legacy=(-legacy)
        if ! opened_legacy=$(pkcs12 -noout); then
            grep -q -i "mac verify" <<<"$opened$opened_legacy" && fail "wrong password for the certificate file $sign"
            fail "$sign is not a PKCS#12 file: $(head -n1 <<<"$opened")"
        fi
    fi
    pkcs12 -nocerts -nodes | grep -q "PRIVATE KEY" || fail "$sign holds no private key to sign with"
    command -v osslsigncode >/dev/null || fail "osslsigncode, the signing tool, is not installed"
fi

# The winget manifests of the release in $staging, written into FOLDER: the
# version, the installers and the descriptions in Russian, the default, and
# English. Strings that YAML could misread are quoted.
write_winget_manifests() {
    local folder=$1 id=Zapusk.Zapusk schema=https://aka.ms/winget-manifest
    mkdir -p "$folder"
    manifest() { # TYPE FILE, the body on standard input
        { printf '# yaml-language-server: $schema=%s.%s.1.12.0.schema.json\n\n' "$schema" "$1"
          printf 'PackageIdentifier: %s\nPackageVersion: %s\n' "$id" "$version"
          cat
          printf 'ManifestVersion: 1.12.0\n'; } >"$folder/$2"
    }
    manifest version "$id.yaml" <<YAML
DefaultLocale: ru-RU
ManifestType: version
YAML
    # Each package installs zapusk.exe for the machine, into the folder that
    # --location names, and shows in Programs and Features as its tables
    # say; each zip holds it in its folder, installed as a portable command,
    # zapusk (winget gives a portable command no scope of the manifest's).
    # The package comes first: where winget's rules find two installers
    # equal, the first one listed is taken, so that `winget install` and
    # `--scope machine` give the package, and `--scope user` the zip.
    installer() { # ARCHITECTURE SUFFIX
        local name=zapusk-$version-$2 product_code shown publisher
        product_code=$(msi_property "$staging/$name.msi" ProductCode) || fail "cannot read the product code of $name.msi"
        shown=$(msi_property "$staging/$name.msi" ProductName) || fail "cannot read the product name of $name.msi"
        publisher=$(msi_property "$staging/$name.msi" Manufacturer) || fail "cannot read the publisher of $name.msi"
        cat <<YAML
- Architecture: $1
  InstallerType: msi
  Scope: machine
  InstallerUrl: '$url_base/$name.msi'
  InstallerSha256: $(sha256sum "$staging/$name.msi" | cut -d' ' -f1 | tr a-f A-F)
  InstallerSwitches:
    InstallLocation: 'INSTALLDIR="<INSTALLPATH>"'
  ProductCode: '$product_code'
  AppsAndFeaturesEntries:
  - DisplayName: '$shown'
    Publisher: '$publisher'
    DisplayVersion: '$version'
    ProductCode: '$product_code'
    UpgradeCode: '$ZAPUSK_UPGRADE_CODE'
    InstallerType: msi
- Architecture: $1
  InstallerType: zip
  NestedInstallerType: portable
  InstallerUrl: '$url_base/$name.zip'
  InstallerSha256: $(sha256sum "$staging/$name.zip" | cut -d' ' -f1 | tr a-f A-F)
  NestedInstallerFiles:
  - RelativeFilePath: '$name\zapusk.exe'
    PortableCommandAlias: zapusk
YAML
    }
    { printf 'Installers:\n'
      installer x86 win32
      installer x64 win64
      printf 'ManifestType: installer\n'; } | manifest installer "$id.installer.yaml"
    manifest defaultLocale "$id.locale.ru-RU.yaml" <<YAML
PackageLocale: ru-RU
Publisher: Проект ZAPUSK
PackageName: ZAPUSK
PackageUrl: '$page'
License: MIT
ShortDescription: 'Открывает файл, программу, bat-файл или документ в обычном, развёрнутом, свёрнутом или скрытом окне и сразу завершается.'
Moniker: zapusk
Tags:
- bat
- launcher
- hidden
- запуск
ManifestType: defaultLocale
YAML
    manifest locale "$id.locale.en-US.yaml" <<YAML
PackageLocale: en-US
Publisher: The ZAPUSK project
PackageName: ZAPUSK
PackageUrl: '$page'
License: MIT
ShortDescription: 'Opens a file, a program, a batch file or any document in a normal, maximized, minimized or hidden window, and ends at once.'
Tags:
- bat
- batch
- launcher
- hidden
- console
ManifestType: locale
YAML
}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(tree_git log -1 --format=%ct 2>/dev/null) ||
        fail "not a git checkout: give the release's date as SOURCE_DATE_EPOCH (seconds since 1970)"
fi
# The date is for the archives' entries alone: the programs are the same
# bytes whenever they are built, without being told a date. Zip keeps local
# time, so the time zone is fixed too.
export TZ=UTC

# One build at a time in a build folder: releases made side by side (the
# release's tests), and tools/run.sh's builds (build_windows), wait for
# each other here.
exec {build_lock}>"$BUILD/.build.lock"
flock "$build_lock"
for arch in i686 x86_64; do
    (
        unset SOURCE_DATE_EPOCH
        configure_windows "$arch"
        cmake --build "$BUILD/win-$arch" -j"$(nproc)" --target zapusk release_texts kit_programs >/dev/null
    )
done
flock -u "$build_lock"
exec {build_lock}>&-
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/win-i686/CMakeCache.txt")

# Everything is made aside and put in place at the end, so that a failure
# leaves no half-written release behind.
staging=$(mktemp -d "$(dirname "$out")/.zapusk-release.XXXXXX")
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging/tree"

# With --sign, signs the program FILE (an exe or a DLL) in place; WHAT names
# it in a failure.
sign_program() {
    local file=$1 what=$2 stamp=() by=""
    [ -n "$sign" ] || return 0
    [ -z "$timestamp" ] || stamp=(-ts "$timestamp") by=", time-stamped by $timestamp"
    # The password goes through a pipe, never on a command line.
    if ! osslsigncode sign -pkcs12 "$sign" -readpass <(printf '%s' "$password") -h sha256 \
        "${stamp[@]}" -n ZAPUSK -in "$file" -out "$file.signed" >"$staging/sign.log" 2>&1; then
        fail "osslsigncode could not sign $what with $sign$by: $(tail -n1 "$staging/sign.log")"
    fi
    mv "$file.signed" "$file"
}

for edition in "i686 win32" "x86_64 win64"; do
    read -r arch suffix <<<"$edition"
    folder=zapusk-$version-$suffix
    mkdir "$staging/tree/$folder"
    cp "$BUILD/win-$arch/src/zapusk.exe" "$BUILD/win-$arch/dist/README.txt" "$BUILD/win-$arch/dist/LICENSE.txt" \
        "$staging/tree/$folder/"
    # With --page, README.txt names it after the paragraph on reporting
    # problems, whose last line is the one given.
    if [ -n "$page" ]; then
        awk -v page="$page" '{ print } $0 == "запуска и что произошло." { print "Страница проекта: " page; found = 1 }
            END { exit !found }' "$BUILD/win-$arch/dist/README.utf8.txt" >"$staging/README.utf8.txt" ||
            fail "dist/README.txt.in has no line \"запуска и что произошло.\" to name the project's page after"
        bash "$ROOT/dist/windows-text.sh" "$staging/README.utf8.txt" "$staging/tree/$folder/README.txt"
        rm "$staging/README.utf8.txt"
    fi
    sign_program "$staging/tree/$folder/zapusk.exe" "the $suffix zapusk.exe"
    chmod 755 "$staging/tree/$folder"
    chmod 644 "$staging/tree/$folder"/*
    touch -d "@$SOURCE_DATE_EPOCH" "$staging/tree/$folder" "$staging/tree/$folder"/*
    # No extra fields (owner, Unix times): only what is fixed above.
    (cd "$staging/tree" && zip -X -q "../$folder.zip" "$folder/" "$folder/zapusk.exe" "$folder/README.txt" \
        "$folder/LICENSE.txt")
    # The Windows Installer package of the same files, signed like them.
    bash "$ROOT/tools/msi.sh" "$suffix" "$version" "$staging/tree/$folder" "$page" "$staging/$folder.msi" \
        "$staging/msi-$suffix" || fail "could not make the $suffix package"
    sign_program "$staging/$folder.msi" "the $suffix package"
    # The same files as the package of the next patch version, for the kit's
    # install group to upgrade to.
    next_version=${version%.*}.$((${version##*.} + 1))
    bash "$ROOT/tools/msi.sh" "$suffix" "$next_version" "$staging/tree/$folder" "$page" "$staging/next-$suffix.msi" \
        "$staging/msi-next-$suffix" || fail "could not make the $suffix package of version $next_version"
    rm -rf "$staging/msi-$suffix" "$staging/msi-next-$suffix"
done
# The tests: the programs of both editions, as the build lists them, signed
# like zapusk.exe when it is (Windows 11's Smart App Control runs no unsigned
# program); the texts with CR LF line ends, for Notepad and cmd.exe.
kit=zapusk-$version-tests
mkdir -p "$staging/tree/$kit/fixtures"
for edition in "i686 win32" "x86_64 win64"; do
    read -r arch suffix <<<"$edition"
    mkdir "$staging/tree/$kit/$suffix"
    while read -r program; do
        cp "$BUILD/win-$arch/tests/wine/$program" "$staging/tree/$kit/$suffix/"
        sign_program "$staging/tree/$kit/$suffix/$program" "the kit's $suffix $program"
    done <"$BUILD/win-$arch/tests/wine/kit-programs.txt"
    mv "$staging/next-$suffix.msi" "$staging/tree/$kit/$suffix/next-version.msi"
    sign_program "$staging/tree/$kit/$suffix/next-version.msi" "the kit's $suffix next-version.msi"
done
cp "$ROOT/tests/fixtures/about.txt" "$ROOT/tests/fixtures/help.txt" "$staging/tree/$kit/fixtures/"
sed 's/$/\r/' "$ROOT/tests/kit/run-tests.cmd" >"$staging/tree/$kit/run-tests.cmd"
sed "s/@PROJECT_VERSION@/$version/g; s/\$/\r/" "$ROOT/tests/kit/README.txt.in" >"$staging/tree/$kit/README.txt"
(
    cd "$staging/tree"
    find "$kit" -type d -exec chmod 755 {} +
    find "$kit" -type f -exec chmod 644 {} +
    find "$kit" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
    find "$kit" | LC_ALL=C sort | zip -X -q -D "../$kit.zip" -@
)
rm -rf "$staging/tree" "$staging/sign.log"

if [ -n "$url_base" ]; then
    hash() { sha256sum "$staging/$1" | cut -d' ' -f1; }
    cat >"$staging/zapusk.json" <<JSON
{
    "version": "$version",
    "description": "Opens a file, a program, a batch file or any document, through the Windows shell in a normal, maximized, minimized or hidden window, and ends at once.",
    "homepage": "$page",
    "license": "MIT",
    "architecture": {
        "32bit": {
            "url": "$url_base/zapusk-$version-win32.zip",
            "hash": "$(hash "zapusk-$version-win32.zip")",
            "extract_dir": "zapusk-$version-win32"
        },
        "64bit": {
            "url": "$url_base/zapusk-$version-win64.zip",
            "hash": "$(hash "zapusk-$version-win64.zip")",
            "extract_dir": "zapusk-$version-win64"
        }
    },
    "bin": "zapusk.exe"
}
JSON
    write_winget_manifests "$staging/winget/manifests/z/Zapusk/Zapusk/$version"
fi
# Every file of the release but itself, under the name it is published
# with: the archives and the packages, then the manifests, which are
# published without their folders (winget/manifests/... in this folder).
(
    cd "$staging"
    sha256sum "zapusk-$version-win32.zip" "zapusk-$version-win64.zip" "zapusk-$version-win32.msi" \
        "zapusk-$version-win64.msi" "$kit.zip" >SHA256SUMS.part
    find . -type f ! -name "*.zip" ! -name "*.msi" ! -name "SHA256SUMS.*" | LC_ALL=C sort >SHA256SUMS.files
    [ -z "$(sed 's|.*/||' SHA256SUMS.files | LC_ALL=C sort | uniq -d)" ] || fail "two files of the release share a name"
    while read -r file; do
        sum=$(sha256sum <"$file")
        printf '%s  %s\n' "${sum%% *}" "${file##*/}"
    done <SHA256SUMS.files >>SHA256SUMS.part
    rm SHA256SUMS.files
    mv SHA256SUMS.part SHA256SUMS
)

# Into place. The folder is looked at again: the build took minutes, and
# files may have come into it meanwhile. Only the names a release writes are
# removed, and only from a folder that still holds nothing else.
chmod -R u=rwX,go=rX "$staging"
if [ -L "$out" ] || { [ -e "$out" ] && [ ! -d "$out" ]; }; then
    fail "--out $out is no longer a folder; the release is not written"
fi
if [ -d "$out" ]; then
    if holds_anything "$out" && ! holds_earlier_release "$out"; then
        fail "--out $out has taken files that are not a release of ours while the release was made; it is left as it is"
    fi
    for entry in SHA256SUMS zapusk.json winget "$out"/zapusk-*-win32.zip "$out"/zapusk-*-win64.zip "$out"/zapusk-*-tests.zip \
        "$out"/zapusk-*-win32.msi "$out"/zapusk-*-win64.msi; do
        entry=$out/$(basename "$entry")
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        rm -rf "$entry"
    done
    mv "$staging"/* "$out"/
    rmdir "$staging"
else
    mv "$staging" "$out"
fi
trap - EXIT
echo "$out"
