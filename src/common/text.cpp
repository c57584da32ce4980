/*
 * Owns zero-terminated byte texts on the C heap; every empty text points at the shared static
 * Empty instead, so Bytes never returns null and Release frees only buffers that are not Empty.
 * Moves hand the buffer over and leave the source on Empty, so each buffer is freed by one text.
 */
#include "common/text.h"

#include <cstdlib>
#include <cstring>

namespace {

char* CopyBytes(const char* first, uint32_t firstLength, const char* second, uint32_t secondLength)
{
    // One byte more than the two lengths, for the terminating zero, which is written even when
    // both parts are empty.
    char* bytes = static_cast<char*>(std::malloc(firstLength + secondLength + 1));
    if (!bytes) return nullptr;
    if (firstLength) std::memcpy(bytes, first, firstLength);
    if (secondLength) std::memcpy(bytes + firstLength, second, secondLength);
    bytes[firstLength + secondLength] = '\0';
    return bytes;
}

}  // namespace

char Text::Empty[1];

Text::Text(const char* bytes) : Text(bytes, TextLength(bytes)) {}

Text::Text(const char* bytes, uint32_t length)
{
    // An empty text needs no allocation, and a failed copy also leaves the text empty.
    if (length == 0) return;
    if (char* copy = CopyBytes(bytes, length, nullptr, 0)) {
        bytes_ = copy;
        length_ = length;
    }
}

Text::Text(Text&& other) noexcept : bytes_(other.bytes_), length_(other.length_)
{
    other.bytes_ = Empty;
    other.length_ = 0;
}

Text& Text::operator=(Text&& other) noexcept
{
    if (this != &other) {
        Release();
        bytes_ = other.bytes_;
        length_ = other.length_;
        other.bytes_ = Empty;
        other.length_ = 0;
    }
    return *this;
}

Text::~Text() { Release(); }

void Text::Release()
{
    if (bytes_ != Empty) std::free(bytes_);
    bytes_ = Empty;
    length_ = 0;
}

uint32_t TextLength(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

Text JoinTexts(const char* first, const char* second)
{
    const uint32_t firstLength = TextLength(first);
    const uint32_t secondLength = TextLength(second);
    if (firstLength + secondLength == 0) return Text();
    return Text(Text::Adopt{}, CopyBytes(first, firstLength, second, secondLength), firstLength + secondLength);
}

bool TextsEqual(const char* first, const char* second)
{
    const uint32_t firstLength = TextLength(first);
    if (firstLength != TextLength(second)) return false;
    // Two lengths of 0 compare equal, so a missing text equals "": TextsEqual(nullptr, "") is
    // true.
    return firstLength == 0 || std::memcmp(first, second, firstLength) == 0;
}
