/*
 * Brings a started setup program to its directory page with real clicks, optionally clicks its
 * Next to start installing, and waits for whatever ends the installation. StartInstalling runs
 * WalkToDirectoryPage first and stops when it fails; WaitForInstallationEnd asserts nothing and
 * only reports what it found.
 */
#include "wizard_walk.h"

#include <gtest/gtest.h>

void WalkToDirectoryPage(ui::SetupProcess& process, const WizardLanguage& language, HWND* setup)
{
    *setup = nullptr;
    ASSERT_TRUE(process.Started()) << "the setup program could not be started";
    HWND start = ui::WaitForProgramWindow(process.Id(), StartWindow);
    ASSERT_NE(start, nullptr) << "no start window";
    HWND list = ui::FindControl(start, StartWindowControls::组合框1);
    ASSERT_TRUE(ui::ChooseListItem(list, language.listIndex)) << "the language could not be chosen";
    ui::Click(ui::FindControl(start, StartWindowControls::按钮1));
    HWND window = ui::WaitForProgramWindow(process.Id(), language.setupWindow);
    ASSERT_NE(window, nullptr) << "Next on the start window opened no setup window";
    *setup = window;
    // *setup is already set here, so it stays set when a later page fails to appear.
    ui::Click(ui::FindControl(window, language.按钮3));
    HWND agree = ui::FindControl(window, language.按钮1);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(agree) != FALSE; })) << "no agreement page";
    ui::Click(agree);
    HWND install = ui::FindControl(window, language.按钮4);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(install) != FALSE; })) << "no directory page";
}

void StartInstalling(ui::SetupProcess& process, const WizardLanguage& language, HWND* setup)
{
    ASSERT_NO_FATAL_FAILURE(WalkToDirectoryPage(process, language, setup));
    ui::Click(ui::FindControl(*setup, language.按钮4));
}

InstallationEnd WaitForInstallationEnd(const ui::SetupProcess& process, const WizardLanguage& language)
{
    InstallationEnd end;
    ui::WaitFor([&] {
        HWND finish = ui::FindProgramWindow(process.Id(), language.finishWindow);
        if (finish && IsWindowVisible(finish)) {
            end.finish = finish;
            return true;
        }
        // A zero time-out makes this a single check per poll, leaving the deadline to the outer
        // WaitFor; the finish window is looked for first.
        end.box = ui::WaitForMessageBox(process.Id(), 0);
        return end.box.window != nullptr;
    });
    return end;
}
