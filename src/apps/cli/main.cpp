/*
 * Passes the arguments to RunCli and returns its exit status.
 */
#include "cli/Cli.h"

int main(int argc, char** argv) { return sw::cli::RunCli(argc, argv); }
