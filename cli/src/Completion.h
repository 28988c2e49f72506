#pragma once
#include <string>

namespace CLI {
class App;
}

namespace cli {

// The bash completion script of the command line app describes, for a
// program named program: its subcommands at every level, the options that
// may stand there (a subcommand's own and, where it passes unknown options
// up, its parents'), and the options whose next word is their value, where
// the shell's own completion of file names is left to work. Hidden options
// and subcommands (no group) are left out. Made from the parsed tree, so
// the script cannot offer what the program no longer takes.
std::string BashCompletion(const CLI::App& app, const std::string& program);

}  // namespace cli
