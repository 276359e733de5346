#!/usr/bin/env bash
# The Windows Installer packages of a release, read with msitools: each
# holds the very files of its edition's zip, zapusk.exe with its version and
# language; installs them for the machine under Program Files, 64-bit or
# not, or into the INSTALLDIR given, where the next version finds them,
# with the folder appended to the machine's PATH and taken out again, by
# the standard actions alone; makes an administrative image and can be
# advertised; names the version, the publisher and the page; finds earlier
# and later versions by one upgrade code, which a package of the next
# version keeps while its product code changes, as it does with anything
# else in the package. (What an install does is the kit's install group.)
# Usage: packages.sh BUILD_DIR (the build tree holding win-i686 and win-x86_64)
source "$(dirname "$0")/common.sh"
source "$ROOT/tools/msi.sh"
build=$1
page=$tag_page
version=$(build_version "$build")
release=$(tag_release "$build" "$work/release")
# The manifests point at the tag that publishing makes for this version.
addresses=$(cat "$release"/winget/manifests/z/Zapusk/Zapusk/*/Zapusk.Zapusk.installer.yaml 2>/dev/null | sed -n "s/^ *InstallerUrl: '\(.*\)'\r\{0,1\}$/\1/p")
check "the winget installers lie under the tag v$version: [$(tr '\n' ' ' <<<"$addresses")]" \
    '[ "$(grep -c . <<<"$addresses")" -eq 4 ] && ! grep -v "^https://github.com/owner/zapusk/releases/download/v$version/zapusk-$version-win\(32\|64\)\.\(zip\|msi\)$" <<<"$addresses"'

# A table of a package as msiinfo exports it, its three heading lines left
# out, its rows sorted.
rows() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4 | LC_ALL=C sort; }
property() { msi_property "$1" "$2"; }

for edition in "win32 Intel ProgramFilesFolder 0 ZAPUSK" "win64 x64 ProgramFiles64Folder 256 ZAPUSK (64-bit)"; do
    read -r suffix platform program_files bits name <<<"$edition"
    package=$release/zapusk-$version-$suffix.msi
    check "$suffix: the package is there" '[ -f "$package" ]'
    mkdir -p "$work/$suffix/zip" "$work/$suffix/msi"
    unzip -q "$release/zapusk-$version-$suffix.zip" -d "$work/$suffix/zip"
    suminfo=$(msiinfo suminfo "$package" 2>&1)
    check "$suffix: the summary names the platform and a package code: [$suminfo]" \
        'grep -qx "Template: $platform;1033" <<<"$suminfo" && grep -qE "^Revision number \(UUID\): \{[0-9A-F-]{36}\}$" <<<"$suminfo"'
    tables=$(msiinfo tables "$package" | LC_ALL=C sort | tr '\n' ' ')
    check "$suffix: the tables are the standard ones, with no custom action, registry or shortcut: [$tables]" \
        '[ "$tables" = "AdminExecuteSequence AdminUISequence AdvtExecuteSequence AppSearch CompLocator Component Directory Environment Feature FeatureComponents File InstallExecuteSequence InstallUISequence LaunchCondition Media Property Upgrade _ForceCodepage _SummaryInformation " ]'
    for pair in "ProductName=$name" "ProductVersion=$version" "Manufacturer=Проект ZAPUSK" "ALLUSERS=1" \
        "ARPURLINFOABOUT=$page" "UpgradeCode=$ZAPUSK_UPGRADE_CODE"; do
        check "$suffix: $pair, not [$(property "$package" "${pair%%=*}")]" \
            '[ "$(property "$package" "${pair%%=*}")" = "${pair#*=}" ]'
    done
    check "$suffix: ZAPUSK under $program_files" \
        'rows "$package" Directory | grep -qxF "INSTALLDIR	$program_files	ZAPUSK"'
    check "$suffix: one component, of the package's width ($bits), its key zapusk.exe" \
        '[ "$(rows "$package" Component | cut -f3,4,6)" = "INSTALLDIR	$bits	zapusk.exe" ]'
    check "$suffix: zapusk.exe has its version and its version resource's language, Russian: [$(rows "$package" File)]" \
        'rows "$package" File | grep -qxF "zapusk.exe	Program	zapusk.exe	$(stat -c %s "$work/$suffix/zip/zapusk-$version-$suffix/zapusk.exe")	$version.0	1049	16384	1"'
    # INSTALLDIR: a folder given on the command line reaches the installing
    # service; the next version finds it where the component's key file is.
    check "$suffix: INSTALLDIR is secure: [$(property "$package" SecureCustomProperties)]" \
        '[ "$(property "$package" SecureCustomProperties)" = "INSTALLDIR;NEWERVERSIONDETECTED;OLDERVERSIONBEINGUPGRADED" ]'
    component_id=$(rows "$package" Component | cut -f2)
    check "$suffix: INSTALLDIR is searched for as the folder of the component's key file, $component_id: [$(rows "$package" AppSearch) / $(rows "$package" CompLocator)]" \
        '[ "$(rows "$package" AppSearch)" = "INSTALLDIR	InstalledFolder" ] && [ "$(rows "$package" CompLocator)" = "InstalledFolder	$component_id	1" ]'
    # Each sequence holds the actions that Windows Installer needs for it,
    # in its order: the search before the launch conditions and the costing.
    for sequence in "InstallUISequence AppSearch LaunchConditions CostInitialize FileCost CostFinalize ExecuteAction" \
        "InstallExecuteSequence AppSearch LaunchConditions CostInitialize FileCost CostFinalize InstallValidate RemoveExistingProducts InstallInitialize InstallFiles WriteEnvironmentStrings RegisterProduct PublishFeatures PublishProduct InstallFinalize" \
        "AdminUISequence CostInitialize FileCost CostFinalize ExecuteAction" \
        "AdminExecuteSequence CostInitialize FileCost CostFinalize InstallValidate InstallInitialize InstallAdminPackage InstallFiles InstallFinalize" \
        "AdvtExecuteSequence CostInitialize CostFinalize InstallValidate InstallInitialize PublishFeatures PublishProduct InstallFinalize"; do
        read -r table actions <<<"$sequence"
        ordered=$(msiinfo export "$package" "$table" | tr -d '\r' | tail -n +4 | sort -t "	" -k3,3n | cut -f1 | grep -xF -f <(tr ' ' '\n' <<<"$actions") | tr '\n' ' ')
        check "$suffix: $table runs $actions, in that order: [$ordered]" '[ "$ordered" = "$actions " ]'
    done
    check "$suffix: one environment row: the folder appended to the machine's PATH, taken out on removal: [$(rows "$package" Environment)]" \
        '[ "$(rows "$package" Environment | cut -f2-)" = "=-*PATH	[~];[INSTALLDIR]	Program" ]'
    check "$suffix: a later version is detected, and this one or an earlier replaced: [$(rows "$package" Upgrade)]" \
        '[ "$(rows "$package" Upgrade | cut -f2-)" = "$(printf "\t%s\t\t512\t\tOLDERVERSIONBEINGUPGRADED\n%s\t\t\t2\t\tNEWERVERSIONDETECTED" "$version" "$version")" ]'
    check "$suffix: the removal of an earlier version comes before this one is installed" \
        'rows "$package" InstallExecuteSequence | grep -qxF "RemoveExistingProducts		1401"'
    check "$suffix: a later version installed refuses this one, saying why" \
        'rows "$package" LaunchCondition | grep -q "^NOT NEWERVERSIONDETECTED OR Installed	.*более новая версия ZAPUSK"'
    # The files, as the installer takes them out of the package.
    (cd "$work/$suffix/msi" && msiextract "$package" >/dev/null)
    for file in zapusk.exe README.txt LICENSE.txt; do
        check "$suffix: $file in the package is the zip's" \
            'cmp "$work/$suffix/zip/zapusk-$version-$suffix/$file" "$(find "$work/$suffix/msi" -name "$file")"'
    done
    # The next patch version's package, made from the same files as the
    # release makes the kit's: the same upgrade code, another product.
    (cd "$work/$suffix/zip" && unzip -q -o "$release/zapusk-$version-tests.zip" "zapusk-$version-tests/$suffix/next-version.msi")
    next=$work/$suffix/zip/zapusk-$version-tests/$suffix/next-version.msi
    check "$suffix: the kit's next-version.msi is of the next patch version" \
        '[ "$(property "$next" ProductVersion)" = "${version%.*}.$((${version##*.} + 1))" ]'
    check "$suffix: the next version keeps the upgrade code, and is another product" \
        '[ "$(property "$next" UpgradeCode)" = "$ZAPUSK_UPGRADE_CODE" ] && [ "$(property "$next" ProductCode)" != "$(property "$package" ProductCode)" ]'
done
check "the editions are two products" \
    '[ "$(property "$release/zapusk-$version-win32.msi" ProductCode)" != "$(property "$release/zapusk-$version-win64.msi" ProductCode)" ]'

# Anything else in a package at the same version, its files or its page:
# another product and another package, which Windows Installer takes as an
# upgrade rather than refusing it as this product's other package. Each is
# made from the zip's files as they are unpacked here, beside a package of
# those files unchanged, made twice.
files=$work/win64/zip/zapusk-$version-win64
make_msi win64 "$version" "$files" "$page" "$work/base.msi" "$work/base-work" >/dev/null
make_msi win64 "$version" "$files" "$page" "$work/again.msi" "$work/again-work" >/dev/null
check "the same files and page make the same package" 'cmp "$work/again.msi" "$work/base.msi"'
for change in "README.txt changed|$page" "the page changed|$page/другая"; do
    what=${change%%|*} other_page=${change#*|}
    rm -rf "$work/changed" "$work/changed-work" "$work/changed.msi"
    mkdir -p "$work/changed"
    cp -p "$files"/* "$work/changed/"
    [ "$what" != "README.txt changed" ] || { echo >>"$work/changed/README.txt"; touch -r "$files/README.txt" "$work/changed/README.txt"; }
    make_msi win64 "$version" "$work/changed" "$other_page" "$work/changed.msi" "$work/changed-work" >/dev/null
    check "$what: the page is named, Cyrillic letters and all: [$(property "$work/changed.msi" ARPURLINFOABOUT)]" \
        '[ "$(property "$work/changed.msi" ARPURLINFOABOUT)" = "$other_page" ]'
    check "$what at the same version: another product, and another package code" \
        '[ "$(property "$work/changed.msi" ProductCode)" != "$(property "$work/base.msi" ProductCode)" ] && [ "$(msiinfo suminfo "$work/changed.msi" | grep Revision)" != "$(msiinfo suminfo "$work/base.msi" | grep Revision)" ]'
done

verdict packages
