// Every window, loaded through the layer inside this process, shows exactly what its definition
// says: outer size, centring, title, icon, and each control's kind, place, size, text,
// visibility and font; the stored order is the z-order and, reversed, the focus order. The
// expected values are written down in expected_windows.h, not read from the program's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "in_process.h"
#include "expected_windows.h"
#include "shell/window_operations.h"
#include "ui_driver.h"
#include "windows/agreement_texts.h"
#include "windows/identifiers.h"
#include "windows/window_layer.h"

namespace {

using in_process::FromGbk;
using in_process::TextAsGbk;

// Loads each window through the layer with its creation handlers held and compares what Windows
// reports against values written down in expected_windows.h: frame, size, centring, empty title,
// icons, then each control's class, style bits, client-area rectangle, text, visibility and font.
// The z-order must equal the stored control order, and keyboard focus must walk the non-label
// controls in the reverse order, wrapping both ways. NativeKinds maps each expected kind to the
// class and style bits a native control of that kind must have, and ExpectControl checks one
// control against it. The agreement cases compare each agreement file with the text compiled into
// the program and with the bytes shown in its box.
const char* KindName(ExpectedKind kind)
{
    switch (kind) {
    case ExpectedKind::Label: return "label";
    case ExpectedKind::PushButton: return "push button";
    case ExpectedKind::ComboBox: return "combo box";
    case ExpectedKind::SingleLineEdit: return "single-line edit box";
    case ExpectedKind::MultiLineEdit: return "multi-line edit box";
    }
    // Reached only for a value outside the enumerators; it keeps a trace message printable.
    return "?";
}

// What makes a native control one of the kinds.
struct NativeKind {
    ExpectedKind kind;
    const wchar_t* className;
    DWORD styleMask;  // the bits compared ...
    DWORD style;      // ... and the value they must have
    // Only the WS_EX_CLIENTEDGE bit of the extended style is compared against this.
    DWORD exStyle;
};

// Both bits are in every mask, so WS_TABSTOP must be set or clear as the expected value says: a
// label must have it clear, every other kind set.
constexpr DWORD Common = WS_CHILD | WS_TABSTOP;
// A mask bit absent from the value must be clear: a label has no border, the combo box does not
// sort, and the single-line edit is not multi-line.
const NativeKind NativeKinds[] = {
    {ExpectedKind::Label, L"NelvarLabel", Common | WS_BORDER, WS_CHILD, 0},
    {ExpectedKind::PushButton, L"Button", Common | BS_TYPEMASK | BS_MULTILINE, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, 0},
    {ExpectedKind::ComboBox, L"ComboBox", Common | CBS_DROPDOWNLIST | CBS_SORT, WS_CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, 0},
    {ExpectedKind::SingleLineEdit, L"Edit", Common | ES_READONLY | ES_MULTILINE, WS_CHILD | WS_TABSTOP | ES_READONLY, WS_EX_CLIENTEDGE},
    {ExpectedKind::MultiLineEdit, L"Edit", Common | ES_READONLY | ES_MULTILINE | WS_VSCROLL,
     WS_CHILD | WS_TABSTOP | ES_READONLY | ES_MULTILINE | WS_VSCROLL, WS_EX_CLIENTEDGE},
};

// A linear search; a kind missing from the table falls back to the label entry.
const NativeKind& NativeKindOf(ExpectedKind kind)
{
    for (const NativeKind& native : NativeKinds) {
        if (native.kind == kind) return native;
    }
    return NativeKinds[0];
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// Each wide character is narrowed to a char; used only to print class names in failure messages.
std::string Ascii(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A RECT is laid out as two POINTs, so mapping two points converts both corners from screen to the
// window's client coordinates.
RECT ClientRectOf(HWND control, HWND window)
{
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The old font is selected back before the DC is released; the result sets the minimum height of a
// single-line edit box.
int TextHeight(HWND control, HFONT font)
{
    HDC dc = GetDC(control);
    HGDIOBJ before = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return metrics.tmHeight;
}

uint32_t IdOf(HWND control) { return static_cast<uint32_t>(GetWindowLongPtrW(control, GWLP_ID)); }

// 0x1234 gives "0x00001234"; ten characters and the terminator fit the buffer.
std::string Hex(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(id));
    return text;
}

// Id lists are compared as hex strings, so a failed comparison prints readable identifiers.
std::vector<std::string> Hex(const std::vector<uint32_t>& ids)
{
    std::vector<std::string> texts;
    for (uint32_t id : ids) texts.push_back(Hex(id));
    return texts;
}

// The first call only measures the UTF-8 byte count; the second fills a string of exactly that
// size. An empty input gives an empty string.
std::string Utf8(const std::wstring& wide)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// Parameterised over expected::Windows; every window's case prepares the layer and closes all
// windows afterwards.
class WindowDefinitionTest : public ::testing::TestWithParam<ExpectedWindow> {
protected:
    void SetUp() override { ASSERT_TRUE(in_process::PrepareLayer()) << "the window layer could not be prepared"; }
    void TearDown() override { in_process::CloseAllWindows(); }

    // Loads the window as the program does, but with its creation handler held, so that what is
    // shown is the definition alone (the handlers' page changes are tested with the flow).
    HWND Load(const ExpectedWindow& window)
    {
        // The hold lasts only for this scope, ending after the native handle has been taken.
        in_process::HandlersHeld held;
        EXPECT_TRUE(LoadWindow(window.id)) << window.name << " could not be loaded";
        return in_process::NativeWindow(window.id);
    }

    void ExpectControl(const ExpectedControl& control, HWND window);
};

void WindowDefinitionTest::ExpectControl(const ExpectedControl& control, HWND window)
{
    // Every failure below is tagged with the control's name converted from GBK to UTF-8, its
    // identifier in hex and its kind.
    SCOPED_TRACE(Utf8(FromGbk(control.name)) + " " + Hex(control.id) + " (" + KindName(control.kind) + ")");
    HWND hwnd = ui::FindControl(window, control.id);
    // An ASSERT here returns from ExpectControl only, so the caller goes on with the next control.
    ASSERT_NE(hwnd, nullptr) << "no child window carries the 32-bit control identifier";

    const NativeKind& native = NativeKindOf(control.kind);
    // Class names are compared without regard to case.
    EXPECT_EQ(_wcsicmp(ClassOf(hwnd).c_str(), native.className), 0) << "class " << Ascii(ClassOf(hwnd));
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    EXPECT_EQ(style & native.styleMask, native.style) << std::hex << "style 0x" << style;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE, native.exStyle);

    // Left, top and width are compared for every kind; the height rule depends on the kind.
    const RECT rect = ClientRectOf(hwnd, window);
    EXPECT_EQ(rect.left, control.left) << "left in client coordinates";
    EXPECT_EQ(rect.top, control.top) << "top in client coordinates";
    EXPECT_EQ(rect.right - rect.left, control.width) << "width";
    // Fetched before the switch because the combo box reference and the edit height both need it.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    switch (control.kind) {
    case ExpectedKind::ComboBox: {
        // The closed box takes its font's height, and the box with its list is created at least
        // 160 high; list items are one pixel taller than the system's. Compared with a plain
        // drop-down list created so, since how the system reports the dropped list varies.
        HWND reference = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, control.left,
                                         control.top, control.width, std::max(control.height, 160), window, nullptr,
                                         nullptr, nullptr);
        ASSERT_NE(reference, nullptr);
        SendMessageW(reference, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Heights are compared with the reference rather than with fixed numbers: a definition
        // height of 20 creates the reference 160 high, and the dropped-list heights must match.
        RECT closed = {}, referenceClosed = {}, dropped = {}, referenceDropped = {};
        GetWindowRect(hwnd, &closed);
        GetWindowRect(reference, &referenceClosed);
        SendMessageW(hwnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        SendMessageW(reference, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&referenceDropped));
        EXPECT_EQ(closed.bottom - closed.top, referenceClosed.bottom - referenceClosed.top) << "closed height";
        EXPECT_EQ(dropped.bottom - dropped.top, referenceDropped.bottom - referenceDropped.top)
            << "dropped list height: not created " << std::max(control.height, 160) << " high";
        // Wine keeps the list item height of a combo box that is not owner-drawn fixed; where the
        // system lets it change, it must be one pixel more than the system's.
        const LRESULT systemItemHeight = SendMessageW(reference, CB_GETITEMHEIGHT, 0, 0);
        // Probes whether the system honours a changed item height; only then is the control's item
        // height checked.
        SendMessageW(reference, CB_SETITEMHEIGHT, 0, systemItemHeight + 1);
        if (SendMessageW(reference, CB_GETITEMHEIGHT, 0, 0) == systemItemHeight + 1) {
            EXPECT_EQ(SendMessageW(hwnd, CB_GETITEMHEIGHT, 0, 0), systemItemHeight + 1) << "list item height";
        }
        EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), CB_ERR) << "no selection";
        EXPECT_EQ(SendMessageW(hwnd, CB_GETCOUNT, 0, 0), 0) << "no items";
        // Destroyed so the reference does not appear among the window's children in the z-order
        // check.
        DestroyWindow(reference);
        break;
    }
    case ExpectedKind::SingleLineEdit:
        // With a text height of 16 and SM_CYEDGE 2 the minimum is 20, so a definition height of 18
        // is shown 20 high and one of 24 stays 24.
        EXPECT_EQ(rect.bottom - rect.top,
                  std::max<int>(control.height, TextHeight(hwnd, font) + 2 * GetSystemMetrics(SM_CYEDGE)))
            << "height";
        break;
    default:
        EXPECT_EQ(rect.bottom - rect.top, control.height) << "height";
        break;
    }

    // A null text marks an agreement box, checked only by its length in GBK bytes here; its
    // content is compared in AgreementTextTest.
    if (control.text) {
        const std::wstring text = ui::WindowText(hwnd);
        EXPECT_TRUE(text == control.text) << "text \"" << Utf8(text) << "\", expected \"" << Utf8(control.text) << "\"";
    } else {
        EXPECT_EQ(TextAsGbk(hwnd).size(), control.agreementLength) << "agreement length in GBK bytes";
    }
    EXPECT_TRUE(IsWindowVisible(hwnd)) << "every control is visible at creation";
    EXPECT_TRUE(IsWindowEnabled(hwnd)) << "enabled";

    ASSERT_NE(font, nullptr) << "WM_GETFONT gives no font";
    if (!control.font) {
        // Compared by handle, so the control must hold the stock object itself, not a copy of it.
        EXPECT_EQ(font, GetStockObject(DEFAULT_GUI_FONT)) << "a control without a font of its own uses DEFAULT_GUI_FONT";
        return;
    }
    LOGFONTW logFont = {};
    // GetObjectW returns the bytes written; anything short of a full LOGFONTW fails.
    ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
    EXPECT_EQ(std::wstring(logFont.lfFaceName), control.font->face) << "face name";
    EXPECT_EQ(logFont.lfHeight, control.font->height) << "height";
    EXPECT_EQ(logFont.lfWidth, 0);
    EXPECT_EQ(logFont.lfWeight, 400) << "weight";
    EXPECT_EQ(logFont.lfItalic, 0);
    EXPECT_EQ(logFont.lfUnderline, 0);
    EXPECT_EQ(logFont.lfStrikeOut, 0);
    EXPECT_EQ(logFont.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(logFont.lfQuality, PROOF_QUALITY);
    // The low two bits hold the pitch; the family bits are not compared.
    EXPECT_EQ(logFont.lfPitchAndFamily & 3, DEFAULT_PITCH);
}

TEST_P(WindowDefinitionTest, LoadedWindowShowsItsDefinition)
{
    const ExpectedWindow& expectedWindow = GetParam();
    HWND window = Load(expectedWindow);
    ASSERT_NE(window, nullptr);

    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, expectedWindow.width) << "outer width";
    EXPECT_EQ(rect.bottom - rect.top, expectedWindow.height) << "outer height";
    // Centred on the whole primary screen, quotients truncated.
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - expectedWindow.width) / 2) << "left";
    // Screen height 768 and window height 501 give (768 - 501) / 2 = 133.
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - expectedWindow.height) / 2) << "top";
    EXPECT_EQ(GetWindowTextLengthW(window), 0) << "the title is empty";
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    // Maximize, thick frame, child and popup are in the mask but not the value, so they must be
    // clear.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD | WS_POPUP),
              static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX))
        << std::hex << "fixed frame with Minimize and Close only; style 0x" << style;
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr) << "a window loaded non-modally has no owner";
    EXPECT_TRUE(IsWindowVisible(window));
    const HICON large = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    const HICON small = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    EXPECT_NE(large, nullptr) << "no large icon";
    EXPECT_NE(small, nullptr) << "no small icon";
    EXPECT_EQ(large, LargeIcon());
    EXPECT_EQ(small, SmallIcon());

    // Controls are checked in stored order; a failed control does not stop the others.
    for (uint32_t i = 0; i < expectedWindow.controlCount; ++i) ExpectControl(expectedWindow.controls[i], window);

    // The window has exactly these controls, and the z-order from the top is the stored order.
    std::vector<uint32_t> stored, zOrder;
    for (uint32_t i = 0; i < expectedWindow.controlCount; ++i) stored.push_back(expectedWindow.controls[i].id);
    // Child enumeration starts at the top of the z-order, so this also checks that the window has
    // no extra or missing controls.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        zOrder.push_back(IdOf(child));
    }
    EXPECT_EQ(Hex(zOrder), Hex(stored)) << "z-order from the top";

    // The focus starts on the first tab stop in creation order (the reverse of the stored order);
    // Tab walks them all in that order and wraps; Shift+Tab wraps back from the first to the last.
    std::vector<uint32_t> tabStops;
    // The idiom i-- > 0 visits controlCount - 1 down to 0. Stored [label A, button B, edit C]
    // gives tab stops [C, B]; labels are skipped because they carry no WS_TABSTOP.
    for (uint32_t i = expectedWindow.controlCount; i-- > 0;) {
        if (expectedWindow.controls[i].kind != ExpectedKind::Label) tabStops.push_back(expectedWindow.controls[i].id);
    }
    // An ASSERT because the modulo below would divide by zero on an empty list.
    ASSERT_FALSE(tabStops.empty());
    // 0 stands for no focused window.
    auto focused = [] { return GetFocus() ? IdOf(GetFocus()) : 0u; };
    ASSERT_TRUE(ui::Activate(window)) << "the window could not be activated";
    EXPECT_TRUE(in_process::PumpUntil([&] { return focused() == tabStops[0]; }))
        << "focus on activation: " << Hex(focused()) << ", expected " << Hex(tabStops[0]);
    // The step count equals the number of stops so the last Tab wraps: with stops [C, B], step 1
    // expects B and step 2 expects C again.
    for (size_t step = 1; step <= tabStops.size(); ++step) {
        const uint32_t nextStop = tabStops[step % tabStops.size()];
        ui::PressKey(VK_TAB);
        EXPECT_TRUE(in_process::PumpUntil([&] { return focused() == nextStop; }))
            << "after Tab " << step << ": focus on " << Hex(focused()) << ", expected " << Hex(nextStop);
    }
    // Focus is back on the first stop here, so Shift+Tab must wrap to the last.
    ui::PressKey(VK_TAB, true);
    EXPECT_TRUE(in_process::PumpUntil([&] { return focused() == tabStops.back(); }))
        << "Shift+Tab from the first tab stop: focus on " << Hex(focused()) << ", expected " << Hex(tabStops.back());
}

// Each case is named after its window.
INSTANTIATE_TEST_SUITE_P(AllWindows, WindowDefinitionTest, ::testing::ValuesIn(expected::Windows),
                         [](const ::testing::TestParamInfo<ExpectedWindow>& info) {
                             return std::string(info.param.name);
                         });

// The agreement boxes hold the agreement files byte for byte (line breaks unconverted, the
// English text's single LFs included) and open at their beginning.
struct Agreement {
    const char* name;
    WindowId window;
    ControlId box;
    const char* file;
    // The file's expected size in bytes.
    size_t length;
    // embedded and embeddedEnd bound the agreement text compiled into the program.
    const char* embedded;
    const char* embeddedEnd;
};

std::string ReadFileBytes(const std::string& path)
{
    // Binary mode keeps line breaks as stored; a missing file reads as empty and fails the length
    // check.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AgreementTextTest : public ::testing::TestWithParam<Agreement> {
protected:
    void SetUp() override { ASSERT_TRUE(in_process::PrepareLayer()); }
    void TearDown() override { in_process::CloseAllWindows(); }
};

TEST_P(AgreementTextTest, BoxHoldsTheFileByteForByte)
{
    const Agreement& agreement = GetParam();
    // The directory is concatenated without a separator, so NELVAR_RESOURCES_DIR must end with
    // one.
    const std::string file = ReadFileBytes(std::string(NELVAR_RESOURCES_DIR) + agreement.file);
    ASSERT_EQ(file.size(), agreement.length) << agreement.file << " has not the agreed length";
    EXPECT_TRUE(std::string(agreement.embedded, agreement.embeddedEnd) == file)
        << "the embedded text differs from " << agreement.file;

    {
        // Held in an inner block so the handlers are released before the box is inspected.
        in_process::HandlersHeld held;
        ASSERT_TRUE(LoadWindow(agreement.window));
    }
    HWND box = FindControl(agreement.window, agreement.box);
    ASSERT_NE(box, nullptr);
    const std::string shown = TextAsGbk(box);
    ASSERT_EQ(shown.size(), file.size()) << "bytes in the box";
    // Only the offset of the first differing byte is reported, instead of printing texts of many
    // kilobytes.
    size_t first = 0;
    while (first < file.size() && shown[first] == file[first]) ++first;
    EXPECT_EQ(first, file.size()) << "first difference at byte " << first;
    // Started at 1 so that an EM_GETSEL that writes nothing fails the checks.
    DWORD start = 1, end = 1;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u) << "the caret starts at offset 0";
    EXPECT_EQ(end, 0u) << "nothing is selected";
    EXPECT_EQ(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "the box opens at its first line";
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, AgreementTextTest,
    ::testing::Values(Agreement{"Chinese", ChineseSetupWindow, ChineseSetupWindowControls::编辑框1,
                                "agreement-zh.txt", 11583, ChineseAgreementText, ChineseAgreementTextEnd},
                      Agreement{"English", EnglishSetupWindow, EnglishSetupWindowControls::编辑框1,
                                "agreement-en.txt", 20505, EnglishAgreementText, EnglishAgreementTextEnd}),
    [](const ::testing::TestParamInfo<Agreement>& info) { return std::string(info.param.name); });

}  // namespace
