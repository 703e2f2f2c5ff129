#pragma once
// The program's main block on Qt.

namespace quorvane::app {

// Initialises the application object, creates fmMain and runs the message loop until it
// closes; returns the loop's exit code. The program takes no command line: Qt is given the
// program's name (argv[0]) alone, so that none of its own options changes the window.
int RunProgram(int argc, char** argv);

}  // namespace quorvane::app
