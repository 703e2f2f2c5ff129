// The program's main block.

#include "app/qt/QtProgram.h"

int main(int argc, char** argv) { return quorvane::app::RunProgram(argc, argv); }
