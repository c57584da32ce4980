/*
 * Holds UTF-16 texts that are converted from a code page, copied or joined, each in a malloc
 * buffer with a terminating zero; empty texts share the static Empty, so Chars is never null and
 * only other buffers are freed. Adopt takes over a buffer of length + 1 characters and writes its
 * zero; Copy and JoinWideTexts both end in it.
 */
#include "common/wide_text.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

int32_t WideLength(const wchar_t* chars) { return chars ? static_cast<int32_t>(lstrlenW(chars)) : 0; }

wchar_t* AllocateChars(int32_t length)
{
    // One character more than length, for the zero that Adopt or the converting constructor
    // writes.
    return static_cast<wchar_t*>(std::malloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
}

}  // namespace

wchar_t WideText::Empty[1];

WideText::WideText(const char* gbk, int32_t length) : WideText(ProgramCodePage, gbk, length) {}

WideText::WideText(unsigned int codePage, const char* bytes, int32_t length)
{
    if (!bytes) return;
    if (length < 0) length = static_cast<int32_t>(lstrlenA(bytes));
    if (length == 0) return;
    // The first call sizes the result in characters; needed <= 0 means the bytes cannot be
    // converted, and the text stays empty.
    const int needed = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (needed <= 0) return;
    wchar_t* chars = AllocateChars(needed);
    if (!chars) return;
    chars_ = chars;
    length_ = MultiByteToWideChar(codePage, 0, bytes, length, chars_, needed);
    // A failed second conversion keeps the buffer, which the destructor frees, but the text reads
    // as empty.
    if (length_ < 0) length_ = 0;
    chars_[length_] = L'\0';
}

WideText WideText::Adopt(wchar_t* chars, int32_t length)
{
    WideText text;
    // A failed allocation in Copy arrives here as null and yields the empty text.
    if (!chars) return text;
    text.chars_ = chars;
    text.length_ = length;
    chars[length] = L'\0';
    return text;
}

WideText WideText::Copy(const wchar_t* chars, int32_t length)
{
    if (length < 0) length = WideLength(chars);
    if (length == 0) return WideText();
    wchar_t* copy = AllocateChars(length);
    if (copy) std::memcpy(copy, chars, static_cast<size_t>(length) * sizeof(wchar_t));
    return Adopt(copy, length);
}

WideText::WideText(WideText&& other) noexcept : chars_(other.chars_), length_(other.length_)
{
    other.chars_ = Empty;
    other.length_ = 0;
}

WideText& WideText::operator=(WideText&& other) noexcept
{
    if (this != &other) {
        if (chars_ != Empty) std::free(chars_);
        chars_ = other.chars_;
        length_ = other.length_;
        other.chars_ = Empty;
        other.length_ = 0;
    }
    return *this;
}

WideText::~WideText()
{
    if (chars_ != Empty) std::free(chars_);
}

WideText JoinWideTexts(const wchar_t* first, const wchar_t* second)
{
    const int32_t firstLength = WideLength(first);
    const int32_t secondLength = WideLength(second);
    // Two empty or missing parts give the empty text without an allocation.
    if (firstLength + secondLength == 0) return WideText();
    wchar_t* joined = AllocateChars(firstLength + secondLength);
    if (!joined) return WideText();
    if (firstLength) std::memcpy(joined, first, static_cast<size_t>(firstLength) * sizeof(wchar_t));
    if (secondLength) std::memcpy(joined + firstLength, second, static_cast<size_t>(secondLength) * sizeof(wchar_t));
    return WideText::Adopt(joined, firstLength + secondLength);
}
