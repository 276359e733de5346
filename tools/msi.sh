# make_msi, which makes the Windows Installer package of one edition from
# the files of its zip, with msibuild and gcab (msitools), table by table,
# so that the same files give the same bytes in any locale. Run as
# `bash tools/msi.sh EDITION VERSION FOLDER PAGE OUT WORK` (tools/release.sh),
# a failing step ends it with a status other than 0; sourced (the package
# tests) for its functions.
#
# The package installs for the whole machine (ALLUSERS=1), silently with
# /qn, with no custom action:
#   - zapusk.exe, README.txt and LICENSE.txt into INSTALLDIR: ZAPUSK under
#     Program Files (the 32-bit package: under Program Files (x86) on a
#     64-bit Windows), or the folder given as INSTALLDIR=...; a later
#     package finds the folder of the installed one (AppSearch on the
#     edition's component) and stays there;
#   - that folder appended to the machine's PATH, and taken out again when
#     the package is removed;
#   - one entry in Programs and Features: ProductName, ProductVersion,
#     Manufacturer and, with a page, ARPURLINFOABOUT.
# It also makes an administrative image (msiexec /a) and can be advertised
# (Group Policy's assignment). Both editions share one upgrade code, so that
# a machine has one ZAPUSK: a package of a later version, or of the same
# version built otherwise, removes the installed one first
# (RemoveExistingProducts before InstallInitialize); one of an earlier
# version is refused by a launch condition, whose message says why. The
# product code is made from everything in the package, so that a package
# that differs in anything is another product.

# The upgrade code of every package ever made: a later package finds the
# installed one by it. Never to be changed.
ZAPUSK_UPGRADE_CODE={14BC3599-A59F-43B0-BC8C-40717D68FD77}

# A GUID made from TEXT, the same for the same text: an RFC 4122 name-based
# one (version 5), in the namespace of the upgrade code.
derived_guid() {
    python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
        "$ZAPUSK_UPGRADE_CODE" "$1"
}

# Whether TEXT (UTF-8) can be written in code page 1251, the package's.
fits_code_page() { iconv -f UTF-8 -t WINDOWS-1251 <<<"$1" >/dev/null 2>&1; }

# The language of the program FILE, in decimal: the first one that its
# version resource's Translation names (0x0419, Russian, is 1049).
file_language() { # FILE
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
key = "Translation\0".encode("utf-16-le")
at = data.find(key)
if at < 6:
    sys.exit("no Translation in the version resource of " + sys.argv[1])
# A Var: its length, value length and type (6 bytes), the key, then the
# value on a 4-byte boundary of the Var.
start = at - 6
value = start + ((6 + len(key) + 3) // 4) * 4
print(struct.unpack_from("<H", data, value)[0])
PY
}

# Writes the table NAME as a text archive (.idt) into FOLDER: the columns,
# their types and the key line, given tab-separated, then the rows from
# standard input, whose lines end in CR LF as msibuild reads them. Strings
# are in code page 1251 (the database's).
idt() { # FOLDER NAME COLUMNS TYPES KEYS
    { printf '%s\r\n%s\r\n%s\r\n' "$3" "$4" "$5"; sed 's/$/\r/'; } >"$1/$2.idt"
}

# Makes OUT.msi, the package of EDITION (win32 or win64) at VERSION (three
# numbers), from FOLDER, which holds zapusk.exe, README.txt and LICENSE.txt
# with their times already set; PAGE (may be empty) is the project's page,
# named in Programs and Features. WORK is an empty folder to work in.
# Usage: make_msi EDITION VERSION FOLDER PAGE OUT WORK
make_msi() {
    local edition=$1 version=$2 folder=$3 page=$4 out=$5 work=$6
    local platform program_files component_bits name file size file_version sequence=0 content
    case $edition in
    win32) platform=Intel program_files=ProgramFilesFolder component_bits=0 name="ZAPUSK" ;;
    win64) platform=x64 program_files=ProgramFiles64Folder component_bits=256 name="ZAPUSK (64-bit)" ;;
    *) echo "make_msi: no edition $edition" >&2; return 1 ;;
    esac
    [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make_msi: the version $version is not three numbers" >&2; return 1; }
    fits_code_page "$page" || { echo "make_msi: the page $page has letters that code page 1251 lacks" >&2; return 1; }
    mkdir -p "$work/tables" "$work/cab"
    local product_code component_code language
    component_code=$(derived_guid "component $edition")
    language=$(file_language "$folder/zapusk.exe") || return 1

    idt "$work/tables" Directory $'Directory\tDirectory_Parent\tDefaultDir' $'s72\tS72\tl255' $'Directory\tDirectory' <<TABLE
TARGETDIR		SourceDir
$program_files	TARGETDIR	.
INSTALLDIR	$program_files	ZAPUSK
TABLE
    idt "$work/tables" Component $'Component\tComponentId\tDirectory_\tAttributes\tCondition\tKeyPath' \
        $'s72\tS38\ts72\ti2\tS255\tS72' $'Component\tComponent' <<TABLE
Program	$component_code	INSTALLDIR	$component_bits		zapusk.exe
TABLE
    idt "$work/tables" Feature $'Feature\tFeature_Parent\tTitle\tDescription\tDisplay\tLevel\tDirectory_\tAttributes' \
        $'s38\tS38\tL64\tL255\tI2\ti2\tS72\ti2' $'Feature\tFeature' <<TABLE
ZAPUSK		ZAPUSK		0	1	INSTALLDIR	0
TABLE
    idt "$work/tables" FeatureComponents $'Feature_\tComponent_' $'s38\ts72' $'FeatureComponents\tFeature_\tComponent_' <<TABLE
ZAPUSK	Program
TABLE
    # Each file in the cabinet (16384: compressed), zapusk.exe with its
    # version resource's version.
    local files=(zapusk.exe README.txt LICENSE.txt)
    for file in "${files[@]}"; do
        sequence=$((sequence + 1))
        size=$(stat -c %s "$folder/$file")
        file_version="" file_language=""
        [ "$file" != zapusk.exe ] || file_version=$version.0 file_language=$language
        printf '%s\tProgram\t%s\t%s\t%s\t%s\t16384\t%s\n' "$file" "$file" "$size" "$file_version" "$file_language" "$sequence"
        cp -p "$folder/$file" "$work/cab/$file" || exit 1
    done | idt "$work/tables" File $'File\tComponent_\tFileName\tFileSize\tVersion\tLanguage\tAttributes\tSequence' \
        $'s72\ts72\tl255\ti4\tS72\tS20\tI2\ti2' $'File\tFile'
    idt "$work/tables" Media $'DiskId\tLastSequence\tDiskPrompt\tCabinet\tVolumeLabel\tSource' \
        $'i2\ti2\tL64\tS255\tS32\tS72' $'Media\tDiskId' <<TABLE
1	${#files[@]}		#zapusk.cab		
TABLE
    # The folder on the machine's PATH (*): appended ([~];), and taken out
    # when the component is removed (-).
    idt "$work/tables" Environment $'Environment\tName\tValue\tComponent_' $'s72\tl255\tL255\ts72' $'Environment\tEnvironment' <<TABLE
PATH	=-*PATH	[~];[INSTALLDIR]	Program
TABLE
    # Found first: the folder of the edition's component where a package
    # of it is installed (the folder that holds its key file, zapusk.exe),
    # so that the next version goes where the last one went.
    idt "$work/tables" AppSearch $'Property\tSignature_' $'s72\ts72' $'AppSearch\tProperty\tSignature_' <<TABLE
INSTALLDIR	InstalledFolder
TABLE
    idt "$work/tables" CompLocator $'Signature_\tComponentId\tType' $'s72\ts38\tI2' $'CompLocator\tSignature_' <<TABLE
InstalledFolder	$component_code	1
TABLE
    # The product code comes last, once the rest is written: the property
    # holds every other one. INSTALLDIR is secure, so that a folder given
    # on the command line reaches the installing service.
    {
        printf 'ProductName\t%s\nProductVersion\t%s\nProductLanguage\t1033\n' "$name" "$version"
        printf 'Manufacturer\tПроект ZAPUSK\nUpgradeCode\t%s\nALLUSERS\t1\nARPNOMODIFY\t1\n' "$ZAPUSK_UPGRADE_CODE"
        [ -z "$page" ] || printf 'ARPURLINFOABOUT\t%s\n' "$page"
        printf 'SecureCustomProperties\tINSTALLDIR;NEWERVERSIONDETECTED;OLDERVERSIONBEINGUPGRADED\n'
    } | idt "$work/tables" Property $'Property\tValue' $'s72\tl0' $'Property\tProperty'
    # Newer than this (2: only detected), and this or older (512: the
    # maximum included), whatever the language. Validation's ICE61 warns of
    # a maximum that is not below this version: meant, since a package of
    # this version that differs in anything is another product, which
    # replaces the installed one.
    idt "$work/tables" Upgrade $'UpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\tRemove\tActionProperty' \
        $'s38\tS20\tS20\tS255\ti4\tS255\ts72' $'Upgrade\tUpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes' <<TABLE
$ZAPUSK_UPGRADE_CODE	$version			2		NEWERVERSIONDETECTED
$ZAPUSK_UPGRADE_CODE		$version		512		OLDERVERSIONBEINGUPGRADED
TABLE
    idt "$work/tables" LaunchCondition $'Condition\tDescription' $'s255\tl255' $'LaunchCondition\tCondition' <<TABLE
NOT NEWERVERSIONDETECTED OR Installed	На этом компьютере уже стоит более новая версия ZAPUSK, и версия [ProductVersion] её не заменит. Чтобы поставить эту версию, сначала удалите ту.
TABLE
    # The sequences: the standard actions in Windows Installer's own order.
    # An install first finds related products and the installed folder,
    # checks the launch conditions and costs the install.
    sequence_table() { # NAME, the rows on standard input
        idt "$work/tables" "$1" $'Action\tCondition\tSequence' $'s72\tS255\tI2' "$1"$'\tAction'
    }
    local costing=$'CostInitialize\t\t800\nFileCost\t\t900\nCostFinalize\t\t1000'
    local first=$'FindRelatedProducts\t\t25\nAppSearch\t\t50\nLaunchConditions\t\t100\nValidateProductID\t\t700\n'$costing$'\nMigrateFeatureStates\t\t1200'
    sequence_table InstallUISequence <<TABLE
$first
ExecuteAction		1300
TABLE
    sequence_table InstallExecuteSequence <<TABLE
$first
InstallValidate		1400
RemoveExistingProducts		1401
InstallInitialize		1500
ProcessComponents		1600
UnpublishFeatures		1800
RemoveEnvironmentStrings		3300
RemoveFiles		3500
RemoveFolders		3600
CreateFolders		3700
InstallFiles		4000
WriteEnvironmentStrings		5200
RegisterUser		6000
RegisterProduct		6100
PublishFeatures		6300
PublishProduct		6400
InstallFinalize		6600
TABLE
    # An administrative image (msiexec /a): the files, uncompressed, and a
    # copy of the package beside them, under TARGETDIR.
    sequence_table AdminUISequence <<TABLE
$costing
ExecuteAction		1300
TABLE
    sequence_table AdminExecuteSequence <<TABLE
$costing
InstallValidate		1400
InstallInitialize		1500
InstallAdminPackage		3900
InstallFiles		4000
InstallFinalize		6600
TABLE
    # Advertising (msiexec /j, Group Policy's assignment): the product and
    # its feature published, installed when first asked for.
    sequence_table AdvtExecuteSequence <<TABLE
CostInitialize		800
CostFinalize		1000
InstallValidate		1400
InstallInitialize		1500
PublishFeatures		6300
PublishProduct		6400
InstallFinalize		6600
TABLE

    # The cabinet: the files in their sequence, named by their keys, with
    # the times they were given.
    (cd "$work/cab" && gcab -c -n -z ../zapusk.cab zapusk.exe README.txt LICENSE.txt)
    # The tables in one order whatever the locale: the codes are made from
    # their bytes, and msibuild imports them in this order.
    local table tables
    mapfile -t tables < <(printf '%s\n' "$work/tables"/*.idt | LC_ALL=C sort)
    # The product code names everything in the package but itself: a
    # package that differs in anything is another product. The package
    # code then names all of it.
    local product_code package_code
    product_code=$(derived_guid "product $platform $(cat "${tables[@]}" "$work/zapusk.cab" | sha256sum)")
    printf 'ProductCode\t%s\r\n' "$product_code" >>"$work/tables/Property.idt"
    package_code=$(derived_guid "package $platform $(cat "${tables[@]}" "$work/zapusk.cab" | sha256sum)")
    printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
    rm -f "$out"
    local imports=()
    for table in "${tables[@]}"; do imports+=(-i "$table"); done
    msibuild "$out" -i "$work/_ForceCodepage.idt" "${imports[@]}" -a zapusk.cab "$work/zapusk.cab" \
        -s "$name $version" "The ZAPUSK project" "$platform;1033" "$package_code"
}

# The value of the property NAME in the package FILE.
msi_property() { # FILE NAME
    local table
    table=$(msiinfo export "$1" Property) || return 1
    tr -d '\r' <<<"$table" | awk -F '\t' -v name="$2" 'NR > 3 && $1 == name { print $2; found = 1 } END { exit !found }'
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    [ $# -eq 6 ] || { echo "usage: bash tools/msi.sh EDITION VERSION FOLDER PAGE OUT WORK" >&2; exit 2; }
    make_msi "$@"
fi
