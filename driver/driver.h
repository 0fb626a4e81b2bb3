// The program's entry: one visit of the menu from console start-up to the exit code.
#pragma once

// Runs the program on the command line given to SetCommandLine and returns its exit code.
int RunCartsel();
