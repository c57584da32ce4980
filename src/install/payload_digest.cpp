/*
 * Computes one SHA-256 digest over several byte arrays taken in order as a single stream, with the
 * processor's SHA instructions or through CNG, called through LateBound. On the CNG path
 * ComputeDigestWith opens the SHA-256 provider, HashWith creates a hash object in heap memory it
 * owns, feeds the arrays and finishes into DigestLength bytes, and the provider is then closed.
 */
#include "install/payload_digest.h"

#include <windows.h>

#include "install/sha256_instructions.h"
#include "sysinfo/late_bound.h"

namespace {

// The hash object lives in memory that the caller gives (Windows Vista cannot allocate it).
class HashObject {
public:
    // When the allocation fails, size_ is 0 and Create answers ERROR_NOT_ENOUGH_MEMORY before CNG
    // is called.
    explicit HashObject(ULONG size)
        : memory_(static_cast<UCHAR*>(HeapAlloc(GetProcessHeap(), 0, size))), size_(memory_ ? size : 0)
    {
    }
    ~HashObject()
    {
        // The hash is destroyed before the memory it lives in is freed.
        if (hash_) LateBound::BCryptDestroyHash(hash_);
        if (memory_) HeapFree(GetProcessHeap(), 0, memory_);
    }
    HashObject(const HashObject&) = delete;
    HashObject& operator=(const HashObject&) = delete;

    ErrorCode Create(BCRYPT_ALG_HANDLE algorithm)
    {
        if (!memory_) return ERROR_NOT_ENOUGH_MEMORY;
        return static_cast<ErrorCode>(LateBound::BCryptCreateHash(algorithm, &hash_, memory_, size_, nullptr, 0, 0));
    }
    BCRYPT_HASH_HANDLE Handle() const { return hash_; }

private:
    UCHAR* memory_;
    ULONG size_;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

ErrorCode HashWith(BCRYPT_ALG_HANDLE algorithm, const ByteView* arrays, uint32_t count, unsigned char* digest)
{
    ULONG objectSize = 0, written = 0;
    // CNG tells how many bytes its hash object needs; that size sets the allocation.
    NTSTATUS status = LateBound::BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<UCHAR*>(&objectSize),
                                                   sizeof(objectSize), &written, 0);
    if (status != 0) return static_cast<ErrorCode>(status);
    HashObject hash(objectSize);
    const ErrorCode error = hash.Create(algorithm);
    if (error != NoError) return error;
    for (uint32_t i = 0; i < count; ++i) {
        // An empty array adds nothing to the stream, so no CNG call is made for it.
        if (arrays[i].length == 0) continue;
        // CNG does not write to the input; its declaration lacks the const.
        status = LateBound::BCryptHashData(hash.Handle(), const_cast<UCHAR*>(arrays[i].bytes), arrays[i].length, 0);
        if (status != 0) return static_cast<ErrorCode>(status);
    }
    return static_cast<ErrorCode>(LateBound::BCryptFinishHash(hash.Handle(), digest, DigestLength, 0));
}

}  // namespace

DigestEngine PreferredDigestEngine()
{
    return ProcessorHasShaInstructions() ? DigestEngine::ProcessorInstructions : DigestEngine::SystemCng;
}

ErrorCode ComputeDigest(const ByteView* arrays, uint32_t count, unsigned char* digest)
{
    return ComputeDigestWith(PreferredDigestEngine(), arrays, count, digest);
}

ErrorCode ComputeDigestWith(DigestEngine engine, const ByteView* arrays, uint32_t count, unsigned char* digest)
{
    if (engine == DigestEngine::ProcessorInstructions) {
        // No fallback to CNG here: asking for the instructions where the processor lacks them is
        // an error.
        if (!ProcessorHasShaInstructions()) return ERROR_NOT_SUPPORTED;
        Sha256WithInstructions(arrays, count, digest);
        return NoError;
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    const NTSTATUS status = LateBound::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (status != 0) return static_cast<ErrorCode>(status);
    const ErrorCode error = HashWith(algorithm, arrays, count, digest);
    // Closed on every path once opened; HashWith's error, not the close's, is returned.
    LateBound::BCryptCloseAlgorithmProvider(algorithm, 0);
    return error;
}

bool DigestsEqual(const unsigned char* first, const unsigned char* second)
{
    unsigned char difference = 0;
    // Every byte is compared with no early exit; difference stays 0 only when each pair matches.
    for (uint32_t i = 0; i < DigestLength; ++i) difference |= first[i] ^ second[i];
    return difference == 0;
}
