#include "Engine.h"

// Entry point that only parses the command line, prints a notice and exits with 0.
int main(int argc, char* argv[]) {
    engine::System::ParseCommandLine(argc, argv);
    engine::Print("The demonstration is not built yet.");
    return 0;
}
