/*
 * Holds, as constant tables, how each of the program's five windows should look: its identifier
 * and outer size, and for each control a name, identifier, kind, place, size, text or agreement
 * length, and font. Each window row points to an array of control rows listed from the top of the
 * z-order, and its count comes from CountOf on that same array, so adding or removing a control
 * row keeps the count in step.
 */
#pragma once
// The five windows as the program's definition of them says, written down here for the tests
// and never taken from the program's own tables: identifiers, outer sizes, and each control's
// kind, place, size, text and font, in stored order (the z-order from the top).
#include <cstdint>

// The kinds a control row can have; edit boxes are told apart as single-line or multi-line.
enum class ExpectedKind { Label, PushButton, ComboBox, SingleLineEdit, MultiLineEdit };

// Only face and height are recorded, because the program's fonts differ in nothing else.
struct ExpectedFont {
    const wchar_t* face;  // L"" lets the font mapper choose
    int32_t height;
};


// A row has either text, or a null text with agreementLength set; every row with text has
// agreementLength 0. Example: the Chinese agreement box 编辑框1 has nullptr and 11583 bytes.
struct ExpectedControl {
    const char* name;
    uint32_t id;
    ExpectedKind kind;
    int32_t left, top, width, height;
    const wchar_t* text;        // nullptr: an agreement, checked by its length
    uint32_t agreementLength;   // bytes of GBK text
    const ExpectedFont* font;  // nullptr: DEFAULT_GUI_FONT
};

// controls points to a static array of controlCount rows; the Windows table below fills both from
// the same array.
struct ExpectedWindow {
    const char* name;
    uint32_t id;
    int32_t width, height;  // outer size
    const ExpectedControl* controls;
    uint32_t controlCount;
};

namespace expected {

using K = ExpectedKind;

// Every font of the program has weight 400 and no italic, underline or strike-out.
inline constexpr ExpectedFont TitleFont = {L"华文新魏", -35};
inline constexpr ExpectedFont InstallingFont = {L"华文隶书", -21};
inline constexpr ExpectedFont ChineseSuccessFont = {L"隶书", -19};
// Same face as the Chinese success text, at a smaller height: -14 against -19.
inline constexpr ExpectedFont EnglishSuccessFont = {L"隶书", -14};
inline constexpr ExpectedFont EnglishInstructionFont = {L"", -10};

// Rows run from the top of the z-order, so the title label 标签1, the one row with TitleFont, comes
// last.
inline constexpr ExpectedControl StartControls[] = {
    {"标签3", 0x16012fb3, K::Label, 8, 248, 424, 16, L"System supporting Windows vista/7/2008/8/8.1/2012/2016/2019/10/11/2022", 0, nullptr},
    {"标签2", 0x16012fb2, K::Label, 8, 232, 376, 16, L"支持Windows vista/7/2008/8/8.1/2012/2016/2019/10/11/2022的系统", 0, nullptr},
    {"按钮1", 0x16010004, K::PushButton, 152, 184, 112, 40, L"Next", 0, nullptr},
    {"组合框1", 0x16010003, K::ComboBox, 104, 144, 208, 20, L"", 0, nullptr},
    {"标签1", 0x16010002, K::Label, 24, 32, 416, 96, L"Nelvar install program", 0, &TitleFont},
};

// One window holds the controls of all three wizard pages and the installing label 标签5; which of
// them are visible depends on the page shown.
inline constexpr ExpectedControl ChineseSetupControls[] = {
    {"标签5", 0x16012f95, K::Label, 120, 128, 152, 56, L"程序安装中……", 0, &InstallingFont},
    {"按钮4", 0x16012f81, K::PushButton, 136, 160, 128, 48, L"下一步", 0, nullptr},
    {"标签4", 0x16012f80, K::Label, 72, 128, 264, 24, L"软件将会安装到以上目录", 0, nullptr},
    {"编辑框2", 0x16012f7f, K::SingleLineEdit, 88, 104, 208, 24, L"C:\\Program Files", 0, nullptr},
    {"按钮2", 0x16012f78, K::PushButton, 32, 248, 64, 24, L"我不同意", 0, nullptr},
    {"按钮1", 0x16012f77, K::PushButton, 160, 224, 96, 40, L"我同意", 0, nullptr},
    {"编辑框1", 0x16012f76, K::MultiLineEdit, 16, 40, 400, 184, nullptr, 11583, nullptr},
    {"标签3", 0x16012f75, K::Label, 16, 8, 392, 24, L"请仔细阅读有关奈瓦服务的用户协议，点击同意代表您已经知晓并同意", 0, nullptr},
    {"按钮3", 0x16012f67, K::PushButton, 136, 168, 104, 48, L"下一步", 0, nullptr},
    {"标签2", 0x16012f64, K::Label, 128, 104, 128, 16, L"您现在选择了简体中文", 0, nullptr},
    {"标签1", 0x16012f63, K::Label, 96, 24, 184, 64, L"Nelvar ", 0, &TitleFont},
};

// Same names as the Chinese rows, but with other identifiers, places and stored order; only 标签3
// here uses EnglishInstructionFont.
inline constexpr ExpectedControl EnglishSetupControls[] = {
    {"标签2", 0x16012ffe, K::Label, 200, 144, 152, 32, L"You have selected English", 0, nullptr},
    {"按钮3", 0x16012fd2, K::PushButton, 224, 232, 104, 48, L"Next", 0, nullptr},
    {"标签1", 0x16012fd1, K::Label, 184, 64, 184, 64, L"Nelvar ", 0, &TitleFont},
    {"标签4", 0x16012fd0, K::Label, 128, 152, 328, 24, L"The software will be installed in the above directory", 0, nullptr},
    {"编辑框2", 0x16012fcf, K::SingleLineEdit, 160, 176, 208, 24, L"C:\\Program Files", 0, nullptr},
    {"按钮2", 0x16012fce, K::PushButton, 16, 328, 88, 24, L"I disagree", 0, nullptr},
    {"按钮1", 0x16012fcd, K::PushButton, 232, 288, 120, 64, L"I agree", 0, nullptr},
    {"按钮4", 0x16012fcc, K::PushButton, 216, 200, 128, 48, L"Next", 0, nullptr},
    {"标签5", 0x16012fcb, K::Label, 184, 232, 240, 56, L"The program is being installed", 0, &InstallingFont},
    {"编辑框1", 0x16012fca, K::MultiLineEdit, 24, 40, 544, 240, nullptr, 20505, nullptr},
    {"标签3", 0x16012fc9, K::Label, 8, 8, 536, 24,
     L"Please carefully read the user agreement on Nelvar service. Clicking Agree means you have known and agreed", 0,
     &EnglishInstructionFont},
};

// Each finish window has one button and two labels, its title using the shared TitleFont.
inline constexpr ExpectedControl ChineseFinishControls[] = {
    {"按钮1", 0x16012fbe, K::PushButton, 120, 168, 200, 56, L"打开程序", 0, nullptr},
    {"标签2", 0x16012fbd, K::Label, 96, 120, 288, 32, L"程序已成功安装进入您的计算机", 0, &ChineseSuccessFont},
    {"标签1", 0x16012fbc, K::Label, 136, 16, 168, 96, L"Nelvar", 0, &TitleFont},
};

inline constexpr ExpectedControl EnglishFinishControls[] = {
    {"按钮1", 0x16012ffd, K::PushButton, 128, 160, 200, 56, L"open programs", 0, nullptr},
    {"标签2", 0x16012ffc, K::Label, 24, 104, 432, 32, L"The program has been successfully installed on your computer", 0,
     &EnglishSuccessFont},
    {"标签1", 0x16012ffb, K::Label, 128, 8, 168, 96, L"Nelvar", 0, &TitleFont},
};

// Divides the array's byte size by one row's, giving for example 5 for StartControls; it needs a
// real array, since a pointer argument would give a wrong count.
template <typename Controls>
constexpr uint32_t CountOf(const Controls& controls) { return static_cast<uint32_t>(sizeof controls / sizeof controls[0]); }

// One entry per window, for example StartWindow with an outer size of 465 by 302 and 5 controls.
inline constexpr ExpectedWindow Windows[] = {
    {"StartWindow", 0x52010001, 465, 302, StartControls, CountOf(StartControls)},
    {"ChineseSetupWindow", 0x52012f5c, 438, 325, ChineseSetupControls, CountOf(ChineseSetupControls)},
    {"EnglishSetupWindow", 0x52012f5e, 588, 385, EnglishSetupControls, CountOf(EnglishSetupControls)},
    {"ChineseFinishWindow", 0x52012fbb, 468, 356, ChineseFinishControls, CountOf(ChineseFinishControls)},
    {"EnglishFinishWindow", 0x52012ffa, 484, 363, EnglishFinishControls, CountOf(EnglishFinishControls)},
};

}  // namespace expected
