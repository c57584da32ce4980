// The start report that test runs ask for through the environment.
#pragma once

// When the run setting NELVAR_REPORT (run_setting.h) names a file, writes to it (UTF-8, one
// item a line): "command line: ...", "current directory: ...", "language: <code>",
// "image: <path of the executable>" and "parent process id: <decimal id>".
// Failures are ignored: the program runs on either way.
void WriteStartReport(const wchar_t* languageCode);
