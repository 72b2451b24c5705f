// The `folio` command: options, the machine they describe, and the front
// end that runs the program on it.
#pragma once

namespace folio::frontend {

// Runs the command; returns the process exit code.
int RunCommand(int argc, char** argv);

}  // namespace folio::frontend
