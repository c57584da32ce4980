// The test prefix's fonts, which every screenshot and the gallery show: Wine's window frames
// draw their caption buttons with Marlett, and small Chinese texts keep all their strokes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

// A font for the length of a test.
class Font {
public:
    explicit Font(const LOGFONTW& description) : font_(CreateFontIndirectW(&description)) {}
    ~Font() { if (font_) DeleteObject(font_); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    HFONT Get() const { return font_; }

private:
    HFONT font_;
};

LOGFONTW Describe(const wchar_t* face, int height, BYTE charset)
{
    LOGFONTW description = {};
    description.lfHeight = height;
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = charset;
    description.lfQuality = PROOF_QUALITY;
    lstrcpynW(description.lfFaceName, face, LF_FACESIZE);
    return description;
}

// The face that GDI chose for a font.
std::wstring ChosenFace(HFONT font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return face;
}

// One character drawn black on white. Wine draws text antialiased, each colour on its own (for
// LCD screens), so a pixel is ink when its three colours together are at least a quarter dark.
class Glyph {
public:
    Glyph(HFONT font, wchar_t character)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = Size;
        info.bmiHeader.biHeight = -Size;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
        HGDIOBJ previousFont = SelectObject(dc, font);
        RECT all = {0, 0, Size, Size};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 4, 4, &character, 1);
        GdiFlush();
        const auto* pixels = static_cast<const DWORD*>(bits);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const DWORD pixel = pixels[y * Size + x];
                ink_[y][x] = (pixel & 0xFF) + (pixel >> 8 & 0xFF) + (pixel >> 16 & 0xFF) < 3 * 192;
            }
        SelectObject(dc, previousFont);
        SelectObject(dc, previousBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    // The longest unbroken line of ink, across (horizontal) or down (vertical), in pixels.
    int LongestLine(bool vertical) const
    {
        int longest = 0;
        for (int line = 0; line < Size; ++line) {
            int run = 0;
            for (int along = 0; along < Size; ++along) {
                const bool ink = vertical ? ink_[along][line] : ink_[line][along];
                run = ink ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }

private:
    static constexpr int Size = 48;
    bool ink_[Size][Size] = {};
};

}  // namespace

TEST(PrefixFonts, MarlettIsInstalledForTheCaptionButtons)
{
    const Font marlett(Describe(L"Marlett", -13, SYMBOL_CHARSET));
    ASSERT_NE(marlett.Get(), nullptr);
    EXPECT_EQ(ChosenFace(marlett.Get()), L"Marlett") << "the caption buttons would show the letters 0 1 r";
}

// 中 has a vertical stroke through its whole height, 开 horizontal ones across its whole width:
// each about as long as the font's em is high. A font that drops strokes at small sizes leaves
// pieces (Zen Hei at 11 pixels drew 中 without its middle stroke and 开 as one vertical line).
TEST(PrefixFonts, SmallChineseTextKeepsItsStrokes)
{
    struct Case {
        const wchar_t* what;
        LOGFONTW description;
    };
    LOGFONTW guiFont = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(guiFont), &guiFont);
    // The default GUI font draws the buttons, the language list and the start window's notes;
    // 隶书 at 14 pixels is the smallest font that a window names.
    const Case cases[] = {
        {L"the default GUI font", guiFont},
        {L"隶书 at 14 pixels", Describe(L"隶书", -14, DEFAULT_CHARSET)},
    };
    for (const Case& c : cases) {
        ASSERT_LT(c.description.lfHeight, 0) << c.what << ": the height is not an em height";
        const Font font(c.description);
        ASSERT_NE(font.Get(), nullptr) << c.what;
        SCOPED_TRACE(::testing::Message() << c.what << ", drawn with " << ChosenFace(font.Get()));
        const int em = -c.description.lfHeight;
        EXPECT_GE(Glyph(font.Get(), L'中').LongestLine(true), em * 6 / 10)
            << L"中 lost its vertical stroke (em " << em << " pixels)";
        EXPECT_GE(Glyph(font.Get(), L'开').LongestLine(false), em * 6 / 10)
            << L"开 lost its horizontal strokes (em " << em << " pixels)";
    }
}
