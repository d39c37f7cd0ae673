#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace engine::test {

// A program of the build run in a process of its own, its standard output read as lines.
class ChildProcess {
public:
    // Runs the program with the arguments in the working directory.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& directory);
    // Kills the process when it still runs.
    ~ChildProcess();

    // Reads whatever output is waiting, without blocking.
    void Read();
    bool HasLine(const std::string& line);
    // Waits up to ms for the process to end, reading its output; its exit status, or -1 when
    // it did not end in time or ended by a signal.
    int Wait(int ms);
    void Kill();

    std::vector<std::string> lines;
    // The most memory the process held at once, in kilobytes, once Wait has seen it end.
    long peakkilobytes = 0;

private:
    pid_t pid = -1;
    int output = -1;
    std::string partial;
    int status = -1;
};

// A program built next to the tests: the build's binary folder comes from the environment.
std::string BuiltProgram(const std::string& relative);

}  // namespace engine::test
