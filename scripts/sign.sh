#!/usr/bin/env bash
# Signs a built nelvar-setup.exe with an Authenticode signature (osslsigncode, SHA-256):
#
#   bash scripts/sign.sh IN.exe OUT.exe CERT.p12 PASSWORD_FILE [TIMESTAMP_URL]
#
# CERT.p12 holds the code-signing certificate with its private key (and may hold its chain);
# PASSWORD_FILE holds its password on the first line. With TIMESTAMP_URL (an RFC 3161 time-stamp
# server) the signature is time-stamped, so that it stays valid after the certificate expires;
# that needs the network. The signature's description names the product, "Nelvar setup", and the
# URL in NELVAR_PRODUCT_URL when that is set. OUT.exe.sha256 (sha256sum format) is written
# beside OUT.exe. Removing the signature (osslsigncode remove-signature) gives back IN.exe byte
# for byte.
set -euo pipefail

description="Nelvar setup"

fail() { echo "sign.sh: $*" >&2; exit 1; }

if [ $# -lt 4 ] || [ $# -gt 5 ]; then
  echo "usage: bash scripts/sign.sh IN.exe OUT.exe CERT.p12 PASSWORD_FILE [TIMESTAMP_URL]" >&2
  exit 2
fi
in="$1" out="$2" cert="$3" password_file="$4" timestamp_url="${5:-}"

command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (Debian package osslsigncode)"
command -v openssl >/dev/null || fail "openssl is not installed (Debian package openssl)"
[ -f "$in" ] && [ -r "$in" ] || fail "cannot read the program to sign: $in"
[ -f "$cert" ] && [ -r "$cert" ] || fail "cannot read the certificate file: $cert"
[ -f "$password_file" ] && [ -r "$password_file" ] || fail "cannot read the password file: $password_file"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The signing certificate (the one with the private key), read with the password. PKCS#12 files
# made with older tools use ciphers that OpenSSL 3 keeps in its legacy provider.
read_certificate() {
  openssl pkcs12 -in "$cert" -passin "file:$password_file" -nokeys -clcerts "$@" \
    -out "$work/certificate.pem" 2>"$work/openssl.log"
}
if ! read_certificate && ! { grep -qi 'unsupported' "$work/openssl.log" && read_certificate -legacy; }; then
  if grep -qi 'mac verify' "$work/openssl.log"; then
    fail "wrong password for $cert (from $password_file)"
  fi
  fail "cannot read the certificate $cert: it is not a PKCS#12 file that OpenSSL can open ($(head -1 "$work/openssl.log"))"
fi
grep -q 'BEGIN CERTIFICATE' "$work/certificate.pem" || fail "$cert holds no certificate with its private key"

# A certificate that Windows would not accept for signing programs is refused here.
subject="$(openssl x509 -in "$work/certificate.pem" -noout -subject -nameopt oneline)"
subject="${subject#subject=}"
usage="$(openssl x509 -in "$work/certificate.pem" -noout -ext extendedKeyUsage 2>/dev/null || true)"
grep -q 'Code Signing' <<<"$usage" ||
  fail "the certificate in $cert ($subject) is not for code signing: its extended key usage does not include Code Signing"
key_usage="$(openssl x509 -in "$work/certificate.pem" -noout -ext keyUsage 2>/dev/null || true)"
[ -z "$key_usage" ] || grep -q 'Digital Signature' <<<"$key_usage" ||
  fail "the certificate in $cert ($subject) may not make digital signatures (key usage: $(tail -1 <<<"$key_usage" | xargs))"
openssl x509 -in "$work/certificate.pem" -noout -checkend 0 >/dev/null ||
  fail "the certificate in $cert ($subject) has expired"

options=(-pkcs12 "$cert" -readpass "$password_file" -h sha256 -n "$description")
[ -z "${NELVAR_PRODUCT_URL:-}" ] || options+=(-i "$NELVAR_PRODUCT_URL")
[ -z "$timestamp_url" ] || options+=(-ts "$timestamp_url")
if ! osslsigncode sign "${options[@]}" -in "$in" -out "$work/signed.exe" >"$work/sign.log" 2>&1; then
  cat "$work/sign.log" >&2
  fail "osslsigncode could not sign $in"
fi
mv -f "$work/signed.exe" "$out"
(cd "$(dirname "$out")" && sha256sum "$(basename "$out")") > "$out.sha256"
echo "Signed $out ($subject); its sum is in $out.sha256"
