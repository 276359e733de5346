# Sourced by tools/release.sh and the package tests: make_msi, which makes
# the Windows Installer package of one edition from the files of its zip,
# with msibuild and gcab (msitools), table by table, so that the same files
# give the same bytes.
#
# The package installs for the whole machine (ALLUSERS=1), silently with
# /qn, with no custom action:
#   - zapusk.exe, README.txt and LICENSE.txt into ZAPUSK under Program Files
#     (the 32-bit package: under Program Files (x86) on a 64-bit Windows);
#   - that folder appended to the machine's PATH, and taken out again when
#     the package is removed;
#   - one entry in Programs and Features: ProductName, ProductVersion,
#     Manufacturer and, with a page, ARPURLINFOABOUT.
# Both editions share one upgrade code, so that a machine has one ZAPUSK:
# a package of a later version, or of the same version built otherwise,
# removes the installed one first (RemoveExistingProducts before
# InstallInitialize); one of an earlier version is refused by a launch
# condition, whose message says why.

# The upgrade code of every package ever made: a later package finds the
# installed one by it. Never to be changed.
ZAPUSK_UPGRADE_CODE={14BC3599-A59F-43B0-BC8C-40717D68FD77}

# A GUID made from TEXT, the same for the same text: an RFC 4122 name-based
# one (version 5), in the namespace of the upgrade code.
derived_guid() {
    python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
        "$ZAPUSK_UPGRADE_CODE" "$1"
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
    mkdir -p "$work/tables" "$work/cab"
    # The product is these files at this version: another build of them is
    # another product, which replaces this one.
    content=$(cd "$folder" && sha256sum zapusk.exe README.txt LICENSE.txt) || return 1
    local product_code component_code
    product_code=$(derived_guid "product $edition $version $content")
    component_code=$(derived_guid "component $edition")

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
        file_version=""
        [ "$file" != zapusk.exe ] || file_version=$version.0
        printf '%s\tProgram\t%s\t%s\t%s\t\t16384\t%s\n' "$file" "$file" "$size" "$file_version" "$sequence"
        cp -p "$folder/$file" "$work/cab/$file"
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
    {
        printf 'ProductCode\t%s\nProductName\t%s\nProductVersion\t%s\nProductLanguage\t1033\n' \
            "$product_code" "$name" "$version"
        printf 'Manufacturer\tПроект ZAPUSK\nUpgradeCode\t%s\nALLUSERS\t1\nARPNOMODIFY\t1\n' "$ZAPUSK_UPGRADE_CODE"
        [ -z "$page" ] || printf 'ARPURLINFOABOUT\t%s\n' "$page"
        printf 'SecureCustomProperties\tNEWERVERSIONDETECTED;OLDERVERSIONBEINGUPGRADED\n'
    } | idt "$work/tables" Property $'Property\tValue' $'s72\tl0' $'Property\tProperty'
    # Newer than this (2: only detected), and this or older (512: the
    # maximum included), whatever the language.
    idt "$work/tables" Upgrade $'UpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\tRemove\tActionProperty' \
        $'s38\tS20\tS20\tS255\ti4\tS255\ts72' $'Upgrade\tUpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes' <<TABLE
$ZAPUSK_UPGRADE_CODE	$version			2		NEWERVERSIONDETECTED
$ZAPUSK_UPGRADE_CODE		$version		512		OLDERVERSIONBEINGUPGRADED
TABLE
    idt "$work/tables" LaunchCondition $'Condition\tDescription' $'s255\tl255' $'LaunchCondition\tCondition' <<TABLE
NOT NEWERVERSIONDETECTED OR Installed	На этом компьютере уже стоит более новая версия ZAPUSK, и версия [ProductVersion] её не заменит. Чтобы поставить эту версию, сначала удалите ту.
TABLE
    # Both sequences first find related products, check the launch
    # conditions and cost the install; then the rows on standard input.
    sequence_table() { # NAME
        { cat <<TABLE
FindRelatedProducts		25
LaunchConditions		100
ValidateProductID		700
CostInitialize		800
FileCost		900
CostFinalize		1000
MigrateFeatureStates		1200
TABLE
          cat; } | idt "$work/tables" "$1" $'Action\tCondition\tSequence' $'s72\tS255\tI2' "$1"$'\tAction'
    }
    sequence_table InstallUISequence <<TABLE
ExecuteAction		1300
TABLE
    sequence_table InstallExecuteSequence <<TABLE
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

    # The cabinet: the files in their sequence, named by their keys, with
    # the times they were given.
    (cd "$work/cab" && gcab -c -n -z ../zapusk.cab zapusk.exe README.txt LICENSE.txt) || return 1
    rm -f "$out"
    local table tables=()
    for table in "$work/tables"/*.idt; do tables+=(-i "$table"); done
    # The package code names these bytes: it is made from everything that
    # goes into them.
    local package_code
    package_code=$(derived_guid "package $platform $(cat "$work/tables"/*.idt "$work/zapusk.cab" | sha256sum)")
    printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
    msibuild "$out" -i "$work/_ForceCodepage.idt" "${tables[@]}" -a zapusk.cab "$work/zapusk.cab" \
        -s "$name $version" "The ZAPUSK project" "$platform;1033" "$package_code" || return 1
}

# The value of the property NAME in the package FILE.
msi_property() { # FILE NAME
    local table
    table=$(msiinfo export "$1" Property) || return 1
    tr -d '\r' <<<"$table" | awk -F '\t' -v name="$2" 'NR > 3 && $1 == name { print $2; found = 1 } END { exit !found }'
}
