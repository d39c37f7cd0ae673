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

void DebugErrorCallback(char* message) {
    System::Print(message);
    std::exit(1);
}

void MountPackages() {
    // The first file-system call: loose files are asked first, then the packages mounted here.
    auto entries = FileSystem::LoadDir(".");
    if (!entries) return;
    // Mounted packages stay for the whole run and are unmounted as the process ends.
    static std::vector<std::unique_ptr<Package>> mounted;
    for (const std::string& entry : *entries) {
        if (String::Lower(FileSystem::ExtractExt(entry)) == "zip") {
            if (Package* package = Package::Load(entry, "")) mounted.emplace_back(package);
        }
    }
}

void ConnectDebugger() {
    std::string host = System::GetProperty("debuggerhostname", "");
    if (host.empty()) return;
    System::Print("Warning: The script debugger is not available in this build; running without it.");
}

void KeepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

int Main(int argc, char* argv[]) {
    KeepStandardDescriptors();
    System::ParseCommandLine(argc, argv);
    System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&DebugErrorCallback));
    MountPackages();
    ConnectDebugger();

    auto* app = new App;
    if (!app->Start()) {
        delete app;
        return 1;
    }
    while (app->Loop()) {
    }
    delete app;
    return 0;
}
