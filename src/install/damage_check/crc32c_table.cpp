#include "install/damage_check/crc32c_engines.h"

#include <cstring>

namespace {

// Tables[0][n] is the register after the byte n; Tables[k][n] the register after the byte n
// followed by k zero bytes, so that eight bytes are taken in one step of eight look-ups.
uint32_t Tables[8][256];
bool TablesBuilt = false;

void BuildTables()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (Crc32cPolynomial & (0u - (crc & 1)));
        Tables[0][n] = crc;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (int k = 1; k < 8; ++k) Tables[k][n] = (Tables[k - 1][n] >> 8) ^ Tables[0][Tables[k - 1][n] & 0xFF];
    }
    TablesBuilt = true;
}

// Four bytes in the order of the x86 processors that run the program and the build.
uint32_t LoadWord(const unsigned char* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

}  // namespace

uint32_t Crc32cTableRegister(uint32_t crc, const unsigned char* bytes, size_t length)
{
    // Built on first use (one thread uses them): 8 KiB of zeros in the file would be a waste.
    if (!TablesBuilt) BuildTables();
    for (; length >= 8; bytes += 8, length -= 8) {
        const uint32_t low = LoadWord(bytes) ^ crc;
        const uint32_t high = LoadWord(bytes + 4);
        crc = Tables[7][low & 0xFF] ^ Tables[6][(low >> 8) & 0xFF] ^ Tables[5][(low >> 16) & 0xFF] ^ Tables[4][low >> 24] ^
              Tables[3][high & 0xFF] ^ Tables[2][(high >> 8) & 0xFF] ^ Tables[1][(high >> 16) & 0xFF] ^ Tables[0][high >> 24];
    }
    for (; length > 0; ++bytes, --length) crc = (crc >> 8) ^ Tables[0][(crc ^ *bytes) & 0xFF];
    return crc;
}
