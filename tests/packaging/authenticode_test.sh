#!/bin/bash
# Authenticode signing with a throwaway certificate: the program, the
# installer made with the build's own makensis options, and the uninstaller
# that the installer writes (installed silently under Wine) are all accepted
# by `osslsigncode verify` against the throwaway CA, and by no other CA.
#   authenticode_test.sh <wine64> <sign script> <BrisvaneCompanion.exe built>
#                        <installer.nsi> <makensis> <makensis options...>
# Needs WINEPREFIX; uses a prefix of its own beside it.
set -euo pipefail
WINE="$1" SIGN="$2" BUILT="$3" NSI="$4"
shift 4
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
wine_session signing
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY

# A CA of its own, a code-signing certificate from it in a PKCS#12 file with
# a password, and a second CA that signed nothing.
cd "$work"
ossl() { openssl "$@" 2>/dev/null || fail "openssl $1 failed"; }
for ca in ca other; do
  ossl req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.pem -days 2 \
    -subj "/CN=Throwaway $ca" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign"
done
ossl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Throwaway signer"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext
ossl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext \
  -out signer.pem
printf 'not a real password' >pass
ossl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:pass -out signer.p12
export BV_AUTHENTICODE_CERT="$work/signer.p12" BV_AUTHENTICODE_PASS_FILE="$work/pass"

accepted() {  # FILE CA
  osslsigncode verify -in "$1" -CAfile "$2" >/dev/null 2>&1
}
signed_by_ca_only() {  # FILE WHAT
  accepted "$1" ca.pem || fail "$2 is not signed (osslsigncode verify refuses it)"
  ! accepted "$1" other.pem || fail "$2 is accepted against a CA that never signed it"
}

accepted "$BUILT" ca.pem && fail "the built program is accepted unsigned: the check proves nothing"
cp "$BUILT" BrisvaneCompanion.exe
"$SIGN" BrisvaneCompanion.exe || fail "authenticode-sign failed"
signed_by_ca_only BrisvaneCompanion.exe "the program"
ls ./*.signing >/dev/null 2>&1 && fail "authenticode-sign left its temporary file"

"$@" "-DEXE_FILE=$work/BrisvaneCompanion.exe" "-DOUT_FILE=$work/setup.exe" "-DSIGN=$SIGN" "$NSI" ||
  fail "makensis failed"
signed_by_ca_only setup.exe "the installer"

wine_prefix_ready
"$WINE" setup.exe /S "/D=C:\\signed" </dev/null || fail "setup ended with $?"
installed="$WINEPREFIX/drive_c/signed"
cmp -s "$installed/BrisvaneCompanion.exe" BrisvaneCompanion.exe ||
  fail "the installed program is not the signed one"
signed_by_ca_only "$installed/uninstall.exe" "the uninstaller"

# Without the password the certificate cannot be read, and nothing is changed.
cp "$BUILT" unsigned.exe
BV_AUTHENTICODE_PASS_FILE="" "$SIGN" unsigned.exe 2>/dev/null && fail "signed without the password"
cmp -s unsigned.exe "$BUILT" || fail "a failed signing changed the program"
echo "PASS"
