// Asks Windows whether it trusts a signed program: WinVerifyTrust with the Authenticode policy,
// without user interface and without revocation checks (nothing goes to the network), and the
// Authenticode chain policy for the chain of the signer's certificate that WinVerifyTrust built.
// (Wine's WinVerifyTrust checks the signature and the digest but accepts a chain that ends in
// an untrusted root; the chain policy tells whether the chain ends in a trusted one.)
//   verify-trust <program>
// Prints "trust 0x%08X chain 0x%08X", or "trust 0x%08X chain none" when there is no signer.
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <cstdio>

namespace {

// The Authenticode chain policy's verdict on the signer's chain; false without a signer.
bool ChainPolicyResult(HANDLE state, DWORD& result)
{
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (!signer || !signer->pChainContext) return false;
    CERT_CHAIN_POLICY_PARA parameters = {};
    parameters.cbSize = sizeof(parameters);
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, signer->pChainContext, &parameters, &status))
        return false;
    result = status.dwError;
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: verify-trust <program>\n");
        return 2;
    }
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = argv[1];
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG trust = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    DWORD chain = 0;
    if (ChainPolicyResult(data.hWVTStateData, chain))
        wprintf(L"trust 0x%08lX chain 0x%08lX\n", static_cast<unsigned long>(trust), static_cast<unsigned long>(chain));
    else
        wprintf(L"trust 0x%08lX chain none\n", static_cast<unsigned long>(trust));
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    return 0;
}
