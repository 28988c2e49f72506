// velmara-cli: the tools of Velmara from a terminal or a script.
#include "cli/src/Cli.h"

int main(int argc, char** argv) {
  return cli::Run(argc, argv);
}
