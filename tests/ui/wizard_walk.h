#pragma once
// Walks the real setup program through its wizard as a user does: chooses the language on the
// start window and clicks through the language, agreement and directory pages. Failures are
// GoogleTest failures; call it inside ASSERT_NO_FATAL_FAILURE.
#include <windows.h>

#include "ui_driver.h"
#include "wizard_languages.h"

// Chooses the language and walks to the directory page. *setup receives the setup window.
void WalkToDirectoryPage(ui::SetupProcess& process, const WizardLanguage& language, HWND* setup);
// Chooses the language, walks to the directory page and clicks its Next, which starts the
// installation. *setup receives the setup window.
void StartInstalling(ui::SetupProcess& process, const WizardLanguage& language, HWND* setup);

// How an installation that was started ends for the user: the finish window, or a box.
struct InstallationEnd {
    HWND finish = nullptr;
    ui::MessageBoxInfo box;
};
// Waits until the finish window of the language or a message box is shown; neither when the
// deadline passes.
InstallationEnd WaitForInstallationEnd(const ui::SetupProcess& process, const WizardLanguage& language);
