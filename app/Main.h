#pragma once

// The program's start-up, frame loop and exit status, apart from the process's entry point
// so that tests can run it.
int Main(int argc, char* argv[]);

// Prints an engine error's message as it is and ends the process with status 1.
void DebugErrorCallback(char* message);

// Mounts every file of the working directory whose extension is "zip", in any case.
void MountPackages();

// Milliseconds the program waits for the script debugger to connect and to disconnect.
constexpr int DebuggerTimeLimit = 5000;

// Connects the script debugger when the "debuggerhostname" property names a host, then loads
// the "breakpointsfile"; false, after the failure line, when the debugger cannot be reached.
bool ConnectDebugger();

// Waits for the debugger to acknowledge (at most DebuggerTimeLimit); nothing without a link.
void DisconnectDebugger();

// Opens /dev/null on whichever of descriptors 0 to 2 is closed. Run before anything opens a
// file: a closed standard output would otherwise be handed to the next file or socket opened
// (the display connection), and the log lines would go into it.
void KeepStandardDescriptors();
