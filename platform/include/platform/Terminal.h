#pragma once

namespace platform {

// True when the process's standard error goes to a terminal (a person
// watches it), false for a file or a pipe. Never blocks; any thread.
bool StandardErrorIsTerminal();

}  // namespace platform
