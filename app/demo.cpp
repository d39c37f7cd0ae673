/*
 * Process entry point that hands its arguments to Main and returns Main's status.
 */
#include "Main.h"

int main(int argc, char* argv[]) { return Main(argc, argv); }
