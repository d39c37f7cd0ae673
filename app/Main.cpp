/*
 * Runs the program from start to exit status. It guards the standard descriptors, reads the
 * command line, routes engine errors to a handler that exits, mounts zip packages from the working
 * directory and links the script debugger if one is named. It then drives App::Start and App::Loop
 * until the loop returns false. The debugger is disconnected on both the failed-start path (status
 * 1) and the normal path (status 0).
 */
#include "Main.h"

#include "App.h"
#include "Engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace engine;

// Registered as the DebugErrorHook in Main, so an engine error never returns to the engine.
void DebugErrorCallback(char* message) {
    System::Print(message);
    std::exit(1);
}

void MountPackages() {
    // The first file-system call: loose files are asked first, then the packages mounted here.
    auto entries = FileSystem::LoadDir(".");
    // A failed directory listing mounts nothing and the run goes on.
    if (!entries) return;
    // Mounted packages stay for the whole run and are unmounted as the process ends.
    static std::vector<std::unique_ptr<Package>> mounted;
    for (const std::string& entry : *entries) {
        if (String::Lower(FileSystem::ExtractExt(entry)) == "zip") {
            // A zip that fails to load is skipped and the remaining ones are still mounted.
            if (Package* package = Package::Load(entry, "")) mounted.emplace_back(package);
        }
    }
}

bool ConnectDebugger() {
    std::string host = System::GetProperty("debuggerhostname", "");
    // No host property means no debugger, and that counts as success.
    if (host.empty()) return true;
    int port = String::Int(System::GetProperty("debuggerport", ""));
    if (!Interpreter::Connect(host, port, DebuggerTimeLimit)) {
        System::Print("Error: Failed to connect to debugger with hostname \"" + host + "\" and port " +
                      String::FromNumber(port) + ".");
        return false;
    }
    System::Print("Successfully connected to debugger.");
    std::string breakpoints = System::GetProperty("breakpointsfile", "");
    // A breakpoints file that fails to load is reported but does not fail the connection.
    if (!breakpoints.empty() && !Interpreter::LoadBreakpoints(breakpoints)) {
        System::Print("Error: Failed to load breakpoints file \"" + breakpoints + "\".");
    }
    return true;
}

void KeepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Skips a descriptor that is open, or whose check failed for any reason other than EBADF;
        // only one reported closed is refilled.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free descriptor, so it usually lands on fd itself; otherwise
        // dup2 moves it there and the extra descriptor is closed.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void DisconnectDebugger() { Interpreter::Disconnect(DebuggerTimeLimit); }

int Main(int argc, char* argv[]) {
    KeepStandardDescriptors();
    System::ParseCommandLine(argc, argv);
    // The callback goes in through a void pointer, the form AddHook takes.
    System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&DebugErrorCallback));
    MountPackages();
    // A debugger that cannot be reached ends the run before anything starts, without failing.
    if (!ConnectDebugger()) return 0;

    auto* app = new App;
    if (!app->Start()) {
        DisconnectDebugger();
        delete app;
        return 1;
    }
    while (app->Loop()) {
    }
    DisconnectDebugger();
    delete app;
    return 0;
}
