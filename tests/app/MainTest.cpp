#include "Main.h"

#include "App.h"
#include "ChildProcess.h"
#include "Engine.h"
#include "TestDebugger.h"
#include "TestSupport.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace engine;
using engine::test::PrintCapture;
using engine::test::TempDir;

namespace {

// A package holding one stored entry "inside.txt".
void WriteZip(const std::string& path) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zip, "inside.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, "hello", 5), ZIP_OK);
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
}

// The installed program of that name, or "" when none of the usual folders holds it.
std::string InstalledTool(const std::string& tool) {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string candidate = folder + tool;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs the set-up scripts with stand-ins found first on PATH: every package counts as
// installed, so that nothing reaches for apt, and cmake configures for real but builds nothing.
class SetUpScripts {
public:
    SetUpScripts() : cmake(InstalledTool("cmake")), bash(InstalledTool("bash")) {
        if (Missing()) return;
        std::ofstream(bin.File("cmake"))
            << "#!" << bash << "\n[ \"$1\" = --build ] && exit 0\nexec " << cmake << " \"$@\"\n";
        std::ofstream(bin.File("dpkg-query")) << "#!" << bash << "\necho 'install ok installed'\n";
        for (const char* tool : {"cmake", "dpkg-query"}) chmod(bin.File(tool).c_str(), 0755);
    }
    bool Missing() const { return cmake.empty() || bash.empty(); }

    // Configures the folder for real; the exit status.
    int Configure(const std::string& source, const std::string& folder,
                  std::vector<std::string> options) {
        options.insert(options.begin(), {"-S", source, "-B", folder, "-G", "Ninja"});
        engine::test::ChildProcess configuring(cmake, options, bin.Path());
        return configuring.Wait(120000);
    }

    // Runs the script with the arguments; its errors come with its output. The exit status.
    int Run(const std::string& script, const std::vector<std::string>& arguments,
            std::vector<std::string>& lines) {
        std::vector<std::string> command = {"-c", "exec bash \"$@\" 2>&1", "bash", script};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
        engine::test::ChildProcess run(bash, command, bin.Path());
        setenv("PATH", path.c_str(), 1);
        const int status = run.Wait(300000);
        lines = run.lines;
        return status;
    }

private:
    TempDir bin;
    std::string cmake, bash;
};

void ParseArguments(std::vector<const char*> arguments) {
    System::ClearProperties();
    arguments.insert(arguments.begin(), "demo");
    System::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

}  // namespace

TEST(Main, PackagesOfEveryExtensionCaseAreMounted) {
    TempDir dir;
    struct Case {
        const char* file;
        const char* mount;
        bool mounted;
    };
    const Case cases[] = {
        {"upperpack.ZIP", "upperpack", true},
        {"mixedpack.ZiP", "mixedpack", true},
        {"lowerpack.zip", "lowerpack", true},
        {"zippack.zip.txt", "zippack.zip", false},
        {"zip", "zip", false},
    };
    for (const Case& c : cases) WriteZip(dir.File(c.file));
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    MountPackages();
    for (const Case& c : cases) {
        EXPECT_EQ(FileSystem::GetFileType(std::string(c.mount) + "/inside.txt"), c.mounted ? 1 : 0) << c.file;
    }
    std::filesystem::current_path(previous);
}

TEST(Main, NoDebuggerIsTriedWithoutAHost) {
    const std::vector<std::vector<const char*>> cases = {{}, {"+breakpointsfile", "bp.txt"}};
    for (const auto& arguments : cases) {
        ParseArguments(arguments);
        PrintCapture capture;
        EXPECT_TRUE(ConnectDebugger());
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_FALSE(Interpreter::IsConnected());
    }
    System::ClearProperties();
}

TEST(MainDeathTest, StartingWithoutADebuggerMakesNoScriptState) {
    // A fresh process: other tests here make the script state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ParseArguments({"+breakpointsfile", "bp.txt"});
            ConnectDebugger();
            DisconnectDebugger();
            std::exit(Interpreter::GetMemoryUsage() == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Main, TheDebuggerConnectsThenItsBreakpointsFileIsRead) {
    // The script state the link belongs to, made before the lines are read.
    test::ResetScripts();
    TempDir dir;
    std::ofstream(dir.File("bp.txt")) << "\\x.lua\n4\n";
    engine::test::TestDebugger debugger;
    std::string port = std::to_string(debugger.Port());
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {dir.File("bp.txt"), {"Successfully connected to debugger."}},
        {dir.File("missing.txt"),
         {"Successfully connected to debugger.",
          "Error: Failed to load breakpoints file \"" + dir.File("missing.txt") + "\"."}},
    };
    for (const Case& c : cases) {
        ParseArguments({"+debuggerhostname", "127.0.0.1", "+debuggerport", port.c_str(), "+breakpointsfile",
                        c.file.c_str()});
        PrintCapture capture;
        debugger.connected = debugger.disconnected = false;
        // The engine waits for the connection while the debugger answers on another thread.
        std::thread answering([&] { debugger.WaitConnected(); });
        EXPECT_TRUE(ConnectDebugger());
        answering.join();
        EXPECT_TRUE(Interpreter::IsConnected());
        EXPECT_EQ(capture.Lines(), c.lines);
        std::thread acknowledging([&] { debugger.WaitDisconnected(); });
        DisconnectDebugger();
        acknowledging.join();
        EXPECT_FALSE(Interpreter::IsConnected());
        EXPECT_TRUE(debugger.disconnected);
    }
    EXPECT_TRUE(Interpreter::HasBreakpoint("/X.lua", 5));
    Interpreter::RemoveBreakpoint("\\x.lua", 4);
    System::ClearProperties();
}

TEST(Main, TheProgramStartsWithADebuggerAttached) {
    engine::test::TestDebugger debugger;
    const char* data = std::getenv("ENGINE_DATA_DIR");
    engine::test::ChildProcess demo(engine::test::BuiltProgram("app/demo"),
                                    {"+debuggerhostname", "127.0.0.1", "+debuggerport", std::to_string(debugger.Port())},
                                    data ? data : "data");
    ASSERT_TRUE(debugger.WaitConnected());
    EXPECT_TRUE(debugger.Until([&] { return demo.HasLine("Successfully connected to debugger."); }));
    // The demonstration runs until its window is closed; nothing here can close it.
    demo.Kill();
}

TEST(Main, WithoutADebuggerListeningTheProgramSaysSoAndEndsWell) {
    // The flag form names the host "1"; without a port the port is 0. Nothing answers there,
    // so the program gives up after its time limit, before any window opens. Connecting makes
    // the script state, from the data folder's error script.
    const char* data = std::getenv("ENGINE_DATA_DIR");
    std::string folder = data ? data : "data";
    engine::test::ChildProcess demo(engine::test::BuiltProgram("app/demo"), {"-debuggerhostname"}, folder);
    EXPECT_EQ(demo.Wait(engine::test::TestDebugger::Patience), 0);
    EXPECT_EQ(demo.lines, (std::vector<std::string>{
                              "Initializing Lua...",
                              "Executing file \"" + FileSystem::RealPath(folder + "/Scripts/Error.lua") + "\"",
                              "Error: Failed to connect to debugger with hostname \"1\" and port 0."}));
}

TEST(Main, TheDisplayScriptFindsTheCallersDisplayWithoutXdpyinfo) {
    // The tools the dependencies install, and no xdpyinfo: the command still runs on the
    // display it was started on, rather than on a private one nobody sees.
    const char* display = std::getenv("DISPLAY");
    const char* source = std::getenv("ENGINE_SOURCE_DIR");
    if (!display || !source) GTEST_SKIP();
    TempDir bin;
    for (const char* tool : {"bash", "glxinfo", "printenv"}) {
        const std::string found = InstalledTool(tool);
        if (found.empty()) GTEST_SKIP() << tool << " is not installed";
        ASSERT_EQ(symlink(found.c_str(), bin.File(tool).c_str()), 0);
    }
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.Path().c_str(), 1);
    engine::test::ChildProcess run(
        bin.File("bash"), {std::string(source) + "/scripts/with-display.sh", "printenv", "DISPLAY"},
        bin.Path());
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(run.Wait(60000), 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{display});
}

TEST(Main, TheTestScriptNeverPassesWithNothingToRun) {
    // The build itself is left out, so the suites are listed but not built: the script must go
    // on to run them, and fail. A folder the demonstration's script configured has tests and
    // benchmarks off; a new one the caller turns tests off in has nothing to run at all.
    const char* source = std::getenv("ENGINE_SOURCE_DIR");
    SetUpScripts scripts;
    if (!source || scripts.Missing()) GTEST_SKIP();
    struct Case {
        std::vector<std::string> configured, given;
        bool suites;
    };
    for (const Case& c : std::vector<Case>{
             {{"-DENGINE_TESTS=OFF", "-DENGINE_BENCH=OFF"}, {}, true},
             {{}, {"-DENGINE_TESTS=OFF"}, false},
         }) {
        SCOPED_TRACE(c.given.empty() ? "configured by the demonstration" : "tests turned off");
        TempDir build;
        if (!c.configured.empty())
            ASSERT_EQ(scripts.Configure(source, build.Path(), c.configured), 0);
        std::vector<std::string> arguments = {build.Path()};
        arguments.insert(arguments.end(), c.given.begin(), c.given.end());
        std::vector<std::string> lines;
        EXPECT_NE(scripts.Run(std::string(source) + "/scripts/test.sh", arguments, lines), 0);
        const bool listed = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("app_tests") != std::string::npos;
        });
        EXPECT_EQ(listed, c.suites);
    }
}

TEST(Main, TheDemonstrationScriptKeepsTheSuitesOfAFolderThatHasThem) {
    // The script works on the build folder of its own tree: a tree of links to the sources, with
    // a build folder of its own. Nothing is built, so the script ends where it enters build/data.
    const char* source = std::getenv("ENGINE_SOURCE_DIR");
    SetUpScripts scripts;
    if (!source || scripts.Missing()) GTEST_SKIP();
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "a folder with tests" : "a new folder");
        TempDir tree;
        for (const auto& entry : std::filesystem::directory_iterator(source)) {
            const std::string name = entry.path().filename();
            if (name.rfind("build", 0) != 0)
                std::filesystem::create_symlink(entry.path(), tree.File(name));
        }
        if (configured) ASSERT_EQ(scripts.Configure(tree.Path(), tree.File("build"), {}), 0);
        std::vector<std::string> lines;
        scripts.Run(tree.File("scripts/demo.sh"), {}, lines);
        std::ifstream cache(tree.File("build/CMakeCache.txt"));
        std::string line, tests;
        while (std::getline(cache, line)) {
            if (line.rfind("ENGINE_TESTS:BOOL=", 0) == 0) tests = line.substr(18);
        }
        EXPECT_EQ(tests, configured ? "ON" : "OFF");
    }
}

TEST(MainDeathTest, EngineErrorPrintsTheBareMessageAndExitsWithOne) {
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the message goes to standard output; the death test reads the error stream
            System::AddHook(System::DebugErrorHook, reinterpret_cast<void*>(&DebugErrorCallback));
            Debug::Error("Surface index out of range.");
        },
        ::testing::ExitedWithCode(1), "^Surface index out of range\\.");
}

TEST(MainDeathTest, MountedPackagesAreUnmountedAsTheProcessEnds) {
    // A fresh process, so that the packages are the first thing mounted and the exit handlers
    // meet them as the program itself would.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    WriteZip(dir.File("pack.zip"));
    std::string previous = std::filesystem::current_path();
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir.Path());
            MountPackages();
            std::filesystem::current_path(previous);
            int type = FileSystem::GetFileType(dir.File("pack/inside.txt"));
            std::filesystem::remove_all(dir.Path());  // this process's own folder; its exit skips ~TempDir
            std::exit(type == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// The program as started from its data folder without a display.
int RunWithoutDisplay(const char* data) {
    dup2(2, 1);  // the lines go to standard output; the death test reads the error stream
    unsetenv("DISPLAY");
    std::filesystem::current_path(data);
    char name[] = "demo";
    char* arguments[] = {name, nullptr};
    return Main(1, arguments);
}

// The program as started from its data folder on a window system that makes no GL windows.
int RunWithoutGLWindows(const char* data) {
    dup2(2, 1);  // the lines go to standard output; the death test reads the error stream
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::filesystem::current_path(data);
    char name[] = "demo";
    char* arguments[] = {name, nullptr};
    return Main(1, arguments);
}

// Start-up and a few frames with standard output closed: 0 when they ran and descriptor 1 is
// still /dev/null afterwards.
int RunWithStandardOutputClosed(const char* data) {
    alarm(120);  // a hang ends the process by a signal rather than holding the suite
    close(1);
    KeepStandardDescriptors();
    std::filesystem::current_path(data);
    App app;
    if (!app.Start()) return 3;
    for (int frame = 0; frame < 5; ++frame) {
        if (!app.Loop()) return 4;
    }
    struct stat out {};
    struct stat null {};
    fstat(1, &out);
    stat("/dev/null", &null);
    return S_ISCHR(out.st_mode) && out.st_rdev == null.st_rdev ? 0 : 2;
}

}  // namespace

// Each in a fresh process: the display and the graphics driver are set up once per process.
TEST(MainDeathTest, WithoutADisplayTheProgramEndsWithStatusOneAfterTheDriversLines) {
#if defined(__SANITIZE_ADDRESS__)
    // The system's display libraries leak what they made for a display that failed to open,
    // and the leak checker ends the child with its own status; the plain build checks this.
    GTEST_SKIP();
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* data = std::getenv("ENGINE_DATA_DIR");
    ASSERT_NE(data, nullptr);
    EXPECT_EXIT(std::exit(RunWithoutDisplay(data)), ::testing::ExitedWithCode(1),
                "Error: Failed to initialize OpenGL\\.");
}

TEST(MainDeathTest, AWindowTheSystemRefusesEndsTheProgramWithStatusOneAndALine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* data = std::getenv("ENGINE_DATA_DIR");
    ASSERT_NE(data, nullptr);
    EXPECT_EXIT(std::exit(RunWithoutGLWindows(data)), ::testing::ExitedWithCode(1),
                "Error: Failed to create window\\.");
}

TEST(MainDeathTest, AClosedStandardOutputIsNotHandedToTheDisplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* data = std::getenv("ENGINE_DATA_DIR");
    ASSERT_NE(data, nullptr);
    EXPECT_EXIT(std::exit(RunWithStandardOutputClosed(data)), ::testing::ExitedWithCode(0), "");
}
