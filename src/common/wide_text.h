#pragma once
// UTF-16 texts. The program's own texts are GBK bytes; they are shown through the Unicode window
// functions after an explicit conversion from code page 936, so that they read correctly
// whatever the system's ANSI code page is. Paths that come from the system (the desktop folder,
// the program's own folder) are taken as UTF-16 and kept so, as they may hold characters that
// the ANSI code page cannot spell.
#include <cstdint>

constexpr unsigned int ProgramCodePage = 936;

class WideText {
public:
    WideText() = default;
    // Converts length bytes of GBK text (or up to its zero when length is negative).
    explicit WideText(const char* gbk, int32_t length = -1);
    // Converts bytes of another code page (CP_ACP for the system's ANSI code page).
    WideText(unsigned int codePage, const char* bytes, int32_t length = -1);
    // A copy of length characters of UTF-16 text (or up to its zero when length is negative).
    static WideText Copy(const wchar_t* chars, int32_t length = -1);

    WideText(WideText&& other) noexcept;
    WideText& operator=(WideText&& other) noexcept;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    ~WideText();

    // Never null: a missing text, or one that cannot be converted, gives L"".
    const wchar_t* Chars() const { return chars_; }
    int32_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }

private:
    friend WideText JoinWideTexts(const wchar_t* first, const wchar_t* second);
    // Takes a buffer of length characters and room for a terminating zero.
    static WideText Adopt(wchar_t* chars, int32_t length);

    // The empty text's characters: a text always has some, so that reading them needs no test.
    static wchar_t Empty[1];

    wchar_t* chars_ = Empty;
    int32_t length_ = 0;
};

// A new text holding first followed by second; either may be missing.
WideText JoinWideTexts(const wchar_t* first, const wchar_t* second);
