#!/usr/bin/env bash
# Signs the built program with scripts/sign.sh and a throwaway certificate authority and
# code-signing certificate made here with openssl (no time stamp: nothing goes to the network),
# and checks the signature with osslsigncode and, inside Wine, with WinVerifyTrust; removing the
# signature must give back the unsigned program byte for byte. sign.sh must refuse a wrong
# password, an unreadable certificate and a certificate that is not for code signing.
#   check_signing.sh <source folder> <nelvar-setup.exe> <verify-trust.exe>
set -uo pipefail
source_dir="$1"
exe="$2"
verify_trust="$3"
sign="$source_dir/scripts/sign.sh"
source "$source_dir/tests/checks.sh"
source "$source_dir/scripts/wine-env.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# --- A test root, a code-signing certificate it issued, and two that must be refused ---------
cat > openssl.cnf <<'EOF'
[req]
distinguished_name = name
prompt = no
[name]
CN = Nelvar Test Root
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[code_signing]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[web_server]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
EOF
make_root() {  # make_root <name> <common name>
  openssl req -x509 -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
    -config openssl.cnf -extensions root -subj "/CN=$2"
}
make_certificate() {  # make_certificate <name> <extensions> <common name>: issued by root, in <name>.p12
  openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" &&
    openssl x509 -req -in "$1.csr" -CA root.pem -CAkey root.key -CAcreateserial -days 2 \
      -extfile openssl.cnf -extensions "$2" -out "$1.pem" &&
    openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -certfile root.pem -out "$1.p12" -passout file:password
}
printf 'correct horse battery\n' > password
printf 'wrong horse\n' > wrong-password
if ! { make_root root "Nelvar Test Root" && make_root other-root "Some Other Root" &&
       make_certificate signer code_signing "Nelvar Test Signer" &&
       make_certificate web web_server "Nelvar Web Server" &&
       openssl x509 -in root.pem -outform DER -out root.der; } >openssl.log 2>&1; then
  cat openssl.log
  echo "not ok - the test certificates could not be made"
  exit 1
fi

# --- Signing ---------------------------------------------------------------------------------
url="https://nelvar.example/"
signs() {
  NELVAR_PRODUCT_URL="$url" bash "$sign" "$exe" signed.exe signer.p12 password >sign.log 2>&1 ||
    { sed 's/^/    /' sign.log; return 1; }
  test -s signed.exe
}
check "sign.sh signs the program" signs
osslsigncode verify -CAfile root.pem -in signed.exe >verify.log 2>&1
check "osslsigncode verifies the signature against the test root" test $? = 0
check "the signature's digest is SHA-256" grep -Eq 'Message digest algorithm *: *SHA256' verify.log
check "the signature's description names the product" grep -q 'Text description: Nelvar setup' verify.log
check "the signature's description holds the URL" grep -qF "URL description: $url" verify.log
check "another root does not verify the signature" \
  bash -c '! osslsigncode verify -CAfile other-root.pem -in signed.exe >/dev/null 2>&1'
check "signed.exe.sha256 holds the signed program's sum" sha256sum --quiet --strict -c signed.exe.sha256

osslsigncode remove-signature -in signed.exe -out unsigned-again.exe >/dev/null 2>&1
check "removing the signature gives back the unsigned program byte for byte" cmp "$exe" unsigned-again.exe

# One byte changed in the middle of the signed program (its payload).
python3 - signed.exe tampered.exe <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0xFF
open(sys.argv[2], "wb").write(data)
PY
check "osslsigncode rejects the signed program with one byte changed" \
  bash -c '! osslsigncode verify -CAfile root.pem -in tampered.exe >/dev/null 2>&1'

# --- Windows' own check, inside Wine -----------------------------------------------------------
# verify-trust prints WinVerifyTrust's result and the Authenticode chain policy's result for the
# signer's chain: 0 (trusted), CERT_E_UNTRUSTEDROOT 0x800B0109, TRUST_E_NOSIGNATURE 0x800B0100,
# TRUST_E_BAD_DIGEST 0x80096010. Wine's WinVerifyTrust accepts an untrusted root; its chain
# policy does not.
trust() {  # trust <expected output, a pattern> <program>
  local result
  result="$("$source_dir/scripts/wine-exec" "$verify_trust" "$(nelvar_windows_path "$2")" | tr -d '\r')"
  [[ "$result" == $1 ]] || { echo "    verify-trust said \"$result\", expected \"$1\""; return 1; }
}
# The test root is made a trusted root of the prefix's user the way Windows keeps one:
# HKCU\Software\Microsoft\SystemCertificates\Root\Certificates\<SHA-1 thumbprint>, value Blob,
# a serialized certificate: property 0x20 (the certificate), 1, its length, its DER bytes. The
# user's store, not the machine's: Wine 10 makes the machine's root store match the host's trusted
# roots whenever a program loads crypt32, and so removes any other certificate put there.
root_key="HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$(
  openssl x509 -in root.pem -noout -fingerprint -sha1 | cut -d= -f2 | tr -d ':')"
root_blob="$(python3 -c '
import struct, sys
der = open(sys.argv[1], "rb").read()
print((struct.pack("<III", 0x20, 1, len(der)) + der).hex())' root.der)"
registry() { "$source_dir/scripts/wine-exec" reg "$@" >/dev/null 2>&1; }
trust_root()   { registry add "$root_key" /v Blob /t REG_BINARY /d "$root_blob" /f && registry query "$root_key" /v Blob; }
untrust_root() { registry delete "$root_key" /f && ! registry query "$root_key"; }
trap 'untrust_root; rm -rf "$work"' EXIT

check "without the test root, the signer's chain ends in an untrusted root" trust "trust 0x* chain 0x800B0109" signed.exe
check "the test root can be made a trusted root of the prefix" trust_root
check "WinVerifyTrust and the chain policy trust the signed program" trust "trust 0x00000000 chain 0x00000000" signed.exe
check "WinVerifyTrust finds no signature in the unsigned program" trust "trust 0x800B0100 chain none" "$exe"
check "WinVerifyTrust rejects the signed program with one byte changed" trust "trust 0x80096010 chain *" tampered.exe
untrusted_again() { untrust_root && trust "trust 0x* chain 0x800B0109" signed.exe; }
check "once the test root is removed, the chain ends in an untrusted root again" untrusted_again

# --- Refusals ----------------------------------------------------------------------------------
refuses() {  # refuses <certificate> <password file> <what the message must say>
  rm -f refused.exe
  if bash "$sign" "$exe" refused.exe "$1" "$2" >refusal.log 2>&1; then
    echo "    sign.sh succeeded"; return 1
  fi
  [ ! -e refused.exe ] || { echo "    sign.sh left refused.exe behind"; return 1; }
  grep -qF -- "$3" refusal.log || { echo "    the message does not say: $3"; sed 's/^/    /' refusal.log; return 1; }
}
check "a wrong password is refused" refuses signer.p12 wrong-password "wrong password for signer.p12"
check "a missing certificate file is refused" refuses absent.p12 password "cannot read the certificate file: absent.p12"
check "a file that is no PKCS#12 certificate is refused" refuses root.pem password "cannot read the certificate root.pem"
check "a certificate without the code-signing usage is refused" refuses web.p12 password "is not for code signing"
checks_done
