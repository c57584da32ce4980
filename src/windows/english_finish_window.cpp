// EnglishFinishWindow: tells that the program was installed.
#include "flow/handlers.h"
#include "install/procedure/install_handlers.h"
#include "windows/fonts.h"
#include "windows/window_definitions.h"

namespace {

using namespace EnglishFinishWindowControls;
using K = ControlKind;

// Same scheme as the Chinese finish window: the title label in TitleFont at the top, the success
// sentence in EnglishSuccessFont below it, and one button whose click runs
// EnglishLaunchInstalledProgram. The success label is 432 wide from left 24, which ends at 456
// within the 484-wide window.
const ControlDefinition Controls[] = {
    // id    name     kind          left top  w    h   text                                                            end      font                 click
    {按钮1,  "按钮1",  K::PushButton, 128, 160, 200, 56, "open programs",                                                nullptr, nullptr,             EnglishLaunchInstalledProgram, true},
    {标签2,  "标签2",  K::Label,      24,  104, 432, 32, "The program has been successfully installed on your computer", nullptr, &EnglishSuccessFont, nullptr,                       true},
    {标签1,  "标签1",  K::Label,      128, 8,   168, 96, "Nelvar",                                                       nullptr, &TitleFont,          nullptr,                       true},
};

}  // namespace

// The 484 by 363 window, with EnglishFinishWindowCreated as its creation handler. The row count is
// computed from the table with sizeof, 3 here, so it follows any change to Controls without
// further edits.
const WindowDefinition EnglishFinishWindowDefinition = {
    EnglishFinishWindow, "EnglishFinishWindow", 484, 363, EnglishFinishWindowCreated, Controls, sizeof Controls / sizeof Controls[0], true,
};
