// ChineseFinishWindow: tells that the program was installed.
#include "flow/handlers.h"
#include "install/procedure/install_handlers.h"
#include "windows/fonts.h"
#include "windows/window_definitions.h"

namespace {

using namespace ChineseFinishWindowControls;
using K = ControlKind;

// Each row gives the control's id, name, kind, left, top, width, height, text, text end, font and
// click handler, then a flag that is true in every row. Only the button has a click handler,
// ChineseLaunchInstalledProgram; the two labels name their own fonts, and the button's font is
// nullptr.
const ControlDefinition Controls[] = {
    // id    name     kind          left top  w    h   text                            end      font                 click
    {按钮1,  "按钮1",  K::PushButton, 120, 168, 200, 56, "打开程序",                     nullptr, nullptr,             ChineseLaunchInstalledProgram, true},
    {标签2,  "标签2",  K::Label,      96,  120, 288, 32, "程序已成功安装进入您的计算机", nullptr, &ChineseSuccessFont, nullptr,                       true},
    {标签1,  "标签1",  K::Label,      136, 16,  168, 96, "Nelvar",                       nullptr, &TitleFont,          nullptr,                       true},
};

}  // namespace

// The 468 by 356 window, with ChineseFinishWindowCreated as its creation handler. The row count is
// worked out from the table with sizeof, 3 here, so adding a row to Controls needs no other
// change.
const WindowDefinition ChineseFinishWindowDefinition = {
    ChineseFinishWindow, "ChineseFinishWindow", 468, 356, ChineseFinishWindowCreated, Controls, sizeof Controls / sizeof Controls[0], true,
};
