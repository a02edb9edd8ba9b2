/*
 * Passes the arguments to RunEditor and returns its exit status.
 */
#include "mainwindow/Startup.h"

int main(int argc, char** argv) { return sw::RunEditor(argc, argv); }
