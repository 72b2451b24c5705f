/*
 * Hands the process's arguments to RunCommand and exits with its result.
 */
#include "frontend/cli.h"

int main(int argc, char** argv) { return folio::frontend::RunCommand(argc, argv); }
