/*
 * Gives each language a parameterless handler: install handlers pass their language to
 * InstallProcedure, and launch handlers also pass the finish window that LaunchInstalledProgram
 * asks to close.
 */
#include "install/procedure/install_handlers.h"

#include "install/procedure/install_procedure.h"
#include "install/procedure/launch.h"

void ChineseInstall() { InstallProcedure(InstallLanguage::Chinese); }
void EnglishInstall() { InstallProcedure(InstallLanguage::English); }
void ChineseLaunchInstalledProgram() { LaunchInstalledProgram(InstallLanguage::Chinese, ChineseFinishWindow); }
void EnglishLaunchInstalledProgram() { LaunchInstalledProgram(InstallLanguage::English, EnglishFinishWindow); }
