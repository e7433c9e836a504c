#pragma once

class CommandLine;

// The desktop application's entry, defined by the window layer (gui/DesktopApplication.cpp) and
// linked only into a build with windows. It makes the QApplication itself, so none may exist yet.
// Answers the exit code; without a usable display it runs the command line without windows.
int runDesktopApplication(int& argc, char** argv, const CommandLine& commandLine);

// Whether a launch of this process can open windows: a display is named and the platform is not
// "offscreen", or ORVANTA_FORCE_WINDOW=1 asks for the windows anyway (tests on the offscreen
// platform).
bool isDisplayAvailable();
