// The test prefix's fonts, which every screenshot and the gallery show: Wine's window frames
// draw their caption buttons with Marlett, and small Chinese texts keep all their strokes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

// A text drawn black on white. Wine draws text antialiased, each colour on its own (for LCD
// screens), so a pixel is ink when its three colours together are at least a quarter dark.
class Drawing {
public:
    Drawing(HFONT font, const std::wstring& text)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = Width;
        info.bmiHeader.biHeight = -Height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
        HGDIOBJ previousFont = SelectObject(dc, font);
        RECT all = {0, 0, Width, Height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 4, 4, text.c_str(), static_cast<int>(text.size()));
        GdiFlush();
        const auto* pixels = static_cast<const DWORD*>(bits);
        pixels_.assign(pixels, pixels + Width * Height);
        SelectObject(dc, previousFont);
        SelectObject(dc, previousBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    bool Ink(int x, int y) const
    {
        const DWORD pixel = pixels_[y * Width + x];
        return (pixel & 0xFF) + (pixel >> 8 & 0xFF) + (pixel >> 16 & 0xFF) < 3 * 192;
    }

    // The longest unbroken line of ink, across (horizontal) or down (vertical), in pixels.
    int LongestLine(bool vertical) const
    {
        int longest = 0;
        const int lines = vertical ? Width : Height, length = vertical ? Height : Width;
        for (int line = 0; line < lines; ++line) {
            int run = 0;
            for (int along = 0; along < length; ++along) {
                run = (vertical ? Ink(line, along) : Ink(along, line)) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }

    bool operator==(const Drawing& other) const { return pixels_ == other.pixels_; }

private:
    static constexpr int Width = 256;
    static constexpr int Height = 32;
    std::vector<DWORD> pixels_;
};

}  // namespace

// Wine takes the code page from the locale; a run that asks for one (NELVAR_CODE_PAGE) checks
// that it got it, so that the checks for that system do not pass on another.
TEST(PrefixFonts, RunsOnTheCodePageItAskedFor)
{
    const char* asked = std::getenv("NELVAR_CODE_PAGE");
    if (!asked) GTEST_SKIP() << "no code page asked for";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(asked)));
}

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
        EXPECT_GE(Drawing(font.Get(), L"中").LongestLine(true), em * 6 / 10)
            << L"中 lost its vertical stroke (em " << em << " pixels)";
        EXPECT_GE(Drawing(font.Get(), L"开").LongestLine(false), em * 6 / 10)
            << L"开 lost its horizontal strokes (em " << em << " pixels)";
    }
}

// A font without a name (the note on the English agreement page, 10 pixels) is, on a Chinese
// system, whatever font GDI finds for the Chinese character set. It must be the stand-in that
// the named fonts get, not another Chinese font of the machine (WenQuanYi Zen Hei, which loses
// strokes at that size, was found before).
TEST(PrefixFonts, AFontWithoutANameIsTheStandInOnAChineseSystem)
{
    if (GetACP() != 936) GTEST_SKIP() << "needs a Chinese system (code page 936), as prefix_font_tests_cp936 runs";
    const Font unnamed(Describe(L"", -10, GB2312_CHARSET));
    const Font named(Describe(L"SimSun", -10, GB2312_CHARSET));
    ASSERT_NE(unnamed.Get(), nullptr);
    ASSERT_NE(named.Get(), nullptr);
    const std::wstring text = L"Please read the agreement 请阅读协议";
    EXPECT_TRUE(Drawing(unnamed.Get(), text) == Drawing(named.Get(), text))
        << "the unnamed font is drawn with " << ChosenFace(unnamed.Get()) << ", SimSun with "
        << ChosenFace(named.Get());
}
