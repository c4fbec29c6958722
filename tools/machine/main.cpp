// machine: create, show and change the simulated Windows machine.
#include "host/machine/cli.h"

int main(int argc, char** argv) { return host::cli::Main(argc, argv); }
