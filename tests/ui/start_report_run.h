#pragma once
// The fixture of end-to-end runs in one language whose installed Nelvar may be started: no
// installation before and after, and the settings that make the sample payload's nelvar.exe
// write its start report (report_) and close again after 3 s.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "installation_state.h"
#include "run_settings.h"
#include "ui_driver.h"
#include "wizard_languages.h"

class StartReportRun : public ::testing::TestWithParam<const WizardLanguage*> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ui::SetupProgramPath().empty()) << "NELVAR_SETUP_EXE is not set";
        RemoveInstallation();
        ASSERT_FALSE(PathExists(InstallDirectory)) << "the install directory could not be removed before the test";
        wchar_t folder[MAX_PATH] = {};
        ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
        report_ = std::wstring(folder) + L"nelvar-end-to-end-report.txt";
        DeleteFileW(report_.c_str());
        settings_.emplace(report_, L"3000");
    }
    void TearDown() override
    {
        WaitForInstalledProgramsToEnd();
        settings_.reset();
        DeleteFileW(report_.c_str());
        RemoveInstallation();
    }

    std::wstring report_;
    std::optional<RunSettings> settings_;
};
