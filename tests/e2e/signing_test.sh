#!/bin/bash
# The build's signing step on the setup program, with a throwaway certificate
# made here (no network, no timestamp server): the signature verifies against
# that certificate as the trusted root, fails once one byte of the payload
# resource is changed, and the signed program still installs under Wine.
#
# signing_test.sh <wine-sandbox> <sandbox dir> <Install.exe> <payload> <work dir>
set -euo pipefail
sandbox=$1 wine_dir=$2 program=$3 payload=$4 work=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
  -subj "/CN=Quelmorin test signing" -addext "extendedKeyUsage=codeSigning" \
  -keyout key.pem -out cert.pem 2>/dev/null
echo secret > password.txt
openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.pfx \
  -passout file:password.txt

sign() {  # <file> <credential arguments...>
  local file=$1; shift
  cmake -DOSSLSIGNCODE=osslsigncode -DFILE="$file" "$@" \
    "-DDESCRIPTION=Darvex setup" -P "$source_dir/cmake/sign_program.cmake"
}
verify() { osslsigncode verify -CAfile cert.pem -in "$1" >verify.log 2>&1; }

cp "$program" pem.exe
sign pem.exe -DCERT=cert.pem -DKEY=key.pem
verify pem.exe || { cat verify.log; fail "a PEM-signed program does not verify"; }
cp "$program" pfx.exe
sign pfx.exe -DPFX=cert.pfx -DPASSWORD_FILE=password.txt
verify pfx.exe || { cat verify.log; fail "a PFX-signed program does not verify"; }
echo "signed and verified with the PEM pair and the PFX"

# One byte inside the payload resource, found by the payload's own bytes.
python3 - "$payload" pem.exe tampered.exe <<'PY'
import sys
payload = open(sys.argv[1], 'rb').read()
image = bytearray(open(sys.argv[2], 'rb').read())
at = image.find(payload[:64])
if at < 0 or image.find(payload[:64], at + 1) >= 0:
    sys.exit("the payload is not found once in the program")
image[at + len(payload) // 2] ^= 0x01
open(sys.argv[3], 'wb').write(image)
PY
if verify tampered.exe; then fail "a changed payload byte still verifies"; fi
echo "a changed payload byte fails the verification"

# The signed program installs under Wine.
eval "$("$sandbox" --dir "$wine_dir" env)"
drive_c=$(WINEDEBUG=-all winepath -u 'C:\' 2>/dev/null)
rm -rf "$drive_c/signing-e2e"
mkdir -p "$drive_c/signing-e2e"
cp pem.exe "$drive_c/signing-e2e/Install.exe"
status=0
"$sandbox" --dir "$wine_dir" run 'C:\signing-e2e\Install.exe' /S \
  '/D=C:\signing-e2e\Darvex' || status=$?
[ "$status" -eq 0 ] || fail "the signed program exits with $status"
[ -f "$drive_c/signing-e2e/Darvex/Readme.txt" ] ||
  fail "the signed program installed nothing"
echo "the signed program installs"
rm -rf "$drive_c/signing-e2e"
"$sandbox" --dir "$wine_dir" run reg delete 'HKLM\Software\Quelmorin' /f \
  >/dev/null 2>&1 || true
