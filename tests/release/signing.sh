#!/usr/bin/env bash
# Signs a release with a throwaway self-signed certificate and checks it:
# both programs carry a SHA-256 Authenticode signature that osslsigncode
# verifies, each still runs under Wine, and taking the signature off gives
# back the unsigned program byte for byte; the password shows nowhere, and
# the build's tools (cmake, a stand-in that writes down its environment)
# never have it in their environment; a
# certificate file of the older ciphers signs too; signatures time-stamped
# by an authority on the loopback; a wrong password, a missing certificate
# or an authority out of reach fails with a clear message and leaves no
# release behind.
# Usage: signing.sh BUILD_DIR (the build tree holding win-i686 and win-x86_64)
source "$(dirname "$0")/common.sh"
build=$1
export ZAPUSK_BUILD=$build

password="throwaway-$RANDOM-$$"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=ZAPUSK test signer" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
PASSWORD=$password openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
    -passout env:PASSWORD
check "a throwaway certificate is made" '[ -s "$work/signer.p12" ]'

mkdir -p "$work/spy"
cat >"$work/spy/cmake" <<SPY
#!/bin/sh
env >>"$work/cmake-environment"
exec $(command -v cmake) "\$@"
SPY
chmod +x "$work/spy/cmake"
PATH=$work/spy:$PATH ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/signer.p12" \
    --out "$work/signed" >"$work/signed.log" 2>&1
check "the signed release is made" '[ -f "$work/signed/SHA256SUMS" ] || { tail -n 20 "$work/signed.log"; false; }'
check "the password appears nowhere in the output" '! grep -q -F "$password" "$work/signed.log"'
check "the build's cmake ran, without the password in its environment: $(grep -c "^PATH=" "$work/cmake-environment" 2>/dev/null) runs" \
    '[ -s "$work/cmake-environment" ] && ! grep -q -F "$password" "$work/cmake-environment"'
version=$(build_version "$build")

# For in_wine; the checks below go on after a failing command.
source "$ROOT/tools/setup.sh"
set +e
for edition in "i686 win32" "x86_64 win64"; do
    read -r arch suffix <<<"$edition"
    folder=zapusk-$version-$suffix
    mkdir -p "$work/$suffix"
    (cd "$work/$suffix" && unzip -q "$work/signed/$folder.zip")
    exe=$work/$suffix/$folder/zapusk.exe
    check "$suffix: the signature verifies" \
        'osslsigncode verify -CAfile "$work/cert.pem" -in "$exe" >"$work/verify-$suffix.txt" 2>&1 || { tail -n 5 "$work/verify-$suffix.txt"; false; }'
    check "$suffix: the signature is SHA-256" 'grep -q -i "sha256" "$work/verify-$suffix.txt"'
    check "$suffix: the signed program differs from the unsigned one" '! cmp -s "$exe" "$build/win-$arch/src/zapusk.exe"'
    osslsigncode remove-signature -in "$exe" -out "$work/$suffix.unsigned.exe" >/dev/null 2>&1
    check "$suffix: without its signature the program is the unsigned one, byte for byte" \
        'cmp "$work/$suffix.unsigned.exe" "$build/win-$arch/src/zapusk.exe"'
    check "$suffix: the package's signature verifies" \
        'osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed/$folder.msi" >"$work/verify-$suffix-msi.txt" 2>&1 || { tail -n 5 "$work/verify-$suffix-msi.txt"; false; }'
    check "$suffix: the package holds the signed program" \
        '(cd "$work/$suffix" && msiextract -C msi "$work/signed/$folder.msi" >/dev/null) && cmp "$exe" "$(find "$work/$suffix/msi" -name zapusk.exe)"'
    # With no parameters zapusk opens nothing and ends with status 0.
    check "$suffix: the signed program runs under $(describe_wine "$arch")" \
        'in_wine "$arch" bash -c "\"\$ZAPUSK_WINE\" \"\$1\"" run "$exe" >/dev/null 2>&1'
done

# A certificate file as OpenSSL 1.x exported it, its key encrypted with
# RC2-40: the signing tool signs with it, and so does the release.
# The kit's programs are signed with the same certificate: Smart App Control
# runs no unsigned program.
(cd "$work/signed" && unzip -q -o "zapusk-$version-tests.zip" -d kit)
for suffix in win32 win64; do
    unsigned=""
    while read -r program; do
        osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed/kit/zapusk-$version-tests/$suffix/$program" \
            >/dev/null 2>&1 || unsigned+=" $program"
    done <"$build/win-i686/tests/wine/kit-programs.txt"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed/kit/zapusk-$version-tests/$suffix/next-version.msi" \
        >/dev/null 2>&1 || unsigned+=" next-version.msi"
    check "$suffix: every program of the kit, and its package, carries a signature that verifies; not:$unsigned" '[ -z "$unsigned" ]'
done

PASSWORD=$password openssl pkcs12 -export -legacy -inkey "$work/key.pem" -in "$work/cert.pem" \
    -out "$work/legacy.p12" -passout env:PASSWORD
check "the legacy certificate file is RC2-40 encrypted" \
    'openssl pkcs12 -info -noout -legacy -in "$work/legacy.p12" -passin pass:"$password" 2>&1 | grep -q "40BitRC2"'
ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/legacy.p12" --out "$work/legacy" \
    >"$work/legacy.log" 2>&1
check "a legacy certificate file signs the release: $(tail -n1 "$work/legacy.log")" \
    '[ -f "$work/legacy/SHA256SUMS" ] && (cd "$work/legacy" && unzip -q -o "zapusk-$version-win32.zip" -d x && osslsigncode verify -CAfile "$work/cert.pem" -in "x/zapusk-$version-win32/zapusk.exe" >/dev/null 2>&1)'

# Time stamps from an authority on the loopback (openssl ts behind a small
# HTTP responder): each signature carries its counter-signature, whose time
# the verifier reports, and the unsigned bytes still come back.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=ZAPUSK test time-stamp authority" \
    -addext "extendedKeyUsage=critical,timeStamping" -keyout "$work/tsa.key" -out "$work/tsa.pem" 2>/dev/null
cat >"$work/tsa.cnf" <<CONFIG
[ tsa ]
default_tsa = authority
[ authority ]
serial = $work/tsa.serial
signer_cert = $work/tsa.pem
certs = $work/tsa.pem
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CONFIG
echo 01 >"$work/tsa.serial"
python3 "$(dirname "$0")/tsa.py" "$work/tsa.cnf" "$work/tsa.port" &
tsa_pid=$!
trap 'kill "$tsa_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
tsa_url=http://127.0.0.1:$(cat "$work/tsa.port" 2>/dev/null)/
ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/signer.p12" --timestamp "$tsa_url" \
    --out "$work/stamped" >"$work/stamped.log" 2>&1
check "the time-stamped release is made: $(tail -n1 "$work/stamped.log")" '[ -f "$work/stamped/SHA256SUMS" ]'
for edition in "i686 win32" "x86_64 win64"; do
    read -r arch suffix <<<"$edition"
    folder=zapusk-$version-$suffix
    (cd "$work/stamped" && unzip -q -o "$folder.zip" -d x)
    exe=$work/stamped/x/$folder/zapusk.exe
    osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa.pem" -in "$exe" >"$work/stamped-$suffix.txt" 2>&1
    status=$?
    check "$suffix: the time-stamped signature verifies" '[ "$status" -eq 0 ] || { tail -n 5 "$work/stamped-$suffix.txt"; false; }'
    # osslsigncode 2.9 says "Timestamp time: ...", 2.5 (Debian 12's own)
    # "The signature is timestamped: ...".
    stamp_time='(timestamp time|signature is timestamped): .*[0-9][0-9]:[0-9][0-9]'
    check "$suffix: the verifier reports the time stamp's time: $(grep -i -m1 -E "$stamp_time" "$work/stamped-$suffix.txt")" \
        'grep -q -i -E "$stamp_time" "$work/stamped-$suffix.txt"'
    osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa.pem" -in "$work/stamped/$folder.msi" \
        >"$work/stamped-$suffix-msi.txt" 2>&1
    status=$?
    check "$suffix: the package's time-stamped signature verifies, with the time stamp's time" \
        '[ "$status" -eq 0 ] && grep -q -i -E "$stamp_time" "$work/stamped-$suffix-msi.txt" || { tail -n 5 "$work/stamped-$suffix-msi.txt"; false; }'
    osslsigncode remove-signature -in "$exe" -out "$work/$suffix.unstamped.exe" >/dev/null 2>&1
    check "$suffix: without its time-stamped signature the program is the unsigned one" \
        'cmp "$work/$suffix.unstamped.exe" "$build/win-$arch/src/zapusk.exe"'
done
# An authority that cannot be reached: nothing listens on the port of a
# socket that was bound and closed.
closed_url=http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/
ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/signer.p12" --timestamp "$closed_url" \
    --out "$work/unstamped" >"$work/unstamped.log" 2>&1
status=$?
check "an authority that cannot be reached fails the release, naming it: $(tail -n1 "$work/unstamped.log")" \
    '[ "$status" -ne 0 ] && grep -q -F "$closed_url" "$work/unstamped.log" && [ ! -e "$work/unstamped" ]'
check "--timestamp without --sign is refused" \
    '! bash "$ROOT/tools/release.sh" --timestamp "$tsa_url" --out "$work/nosign" >/dev/null 2>&1 && [ ! -e "$work/nosign" ]'

ZAPUSK_SIGN_PASSWORD="not-$password" bash "$ROOT/tools/release.sh" --sign "$work/signer.p12" --out "$work/wrong" \
    >"$work/wrong.log" 2>&1
status=$?
check "a wrong password fails" '[ "$status" -ne 0 ]'
check "a wrong password is said: $(tail -n1 "$work/wrong.log")" 'grep -q "wrong password" "$work/wrong.log"'
check "a wrong password leaves no release behind" '[ ! -e "$work/wrong" ] && [ -z "$(ls -A "$work" | grep "^\.zapusk-release")" ]'
check "the wrong password appears nowhere in the output" '! grep -q -F "not-$password" "$work/wrong.log"'

ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/missing.p12" --out "$work/missing" \
    >"$work/missing.log" 2>&1
status=$?
check "a missing certificate fails, saying so: $(tail -n1 "$work/missing.log")" \
    '[ "$status" -ne 0 ] && grep -q "missing.p12" "$work/missing.log"'
check "a missing certificate leaves no release behind" '[ ! -e "$work/missing" ]'

# Each other cause of a failure is said as itself, not as a wrong password.
head -c 300 "$work/signer.p12" >"$work/damaged.p12"
ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/damaged.p12" --out "$work/damaged" \
    >"$work/damaged.log" 2>&1
status=$?
check "a damaged certificate file fails as not PKCS#12: $(tail -n1 "$work/damaged.log")" \
    '[ "$status" -ne 0 ] && grep -q "not a PKCS#12 file" "$work/damaged.log" && ! grep -q "wrong password" "$work/damaged.log"'
PASSWORD=$password openssl pkcs12 -export -nokeys -in "$work/cert.pem" -out "$work/nokey.p12" -passout env:PASSWORD
ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/nokey.p12" --out "$work/nokey" \
    >"$work/nokey.log" 2>&1
status=$?
check "a certificate file without a key fails, saying so: $(tail -n1 "$work/nokey.log")" \
    '[ "$status" -ne 0 ] && grep -q "no private key" "$work/nokey.log" && [ ! -e "$work/nokey" ]'
# A signing tool that fails on its own, ahead of the real one on the PATH.
mkdir -p "$work/failing-tool"
printf '#!/bin/sh\necho "osslsigncode: cannot write the output file" >&2\nexit 1\n' >"$work/failing-tool/osslsigncode"
chmod +x "$work/failing-tool/osslsigncode"
PATH=$work/failing-tool:$PATH ZAPUSK_SIGN_PASSWORD=$password bash "$ROOT/tools/release.sh" --sign "$work/signer.p12" \
    --out "$work/toolfails" >"$work/toolfails.log" 2>&1
status=$?
check "a failing signing tool is said with its own words: $(tail -n1 "$work/toolfails.log")" \
    '[ "$status" -ne 0 ] && grep -q "cannot write the output file" "$work/toolfails.log" && ! grep -q "wrong password" "$work/toolfails.log" && [ ! -e "$work/toolfails" ]'

verdict signing
