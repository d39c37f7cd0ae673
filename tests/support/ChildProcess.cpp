/*
 * Runs a built program in a forked child with its standard output sent into a pipe, and collects
 * that output as lines without blocking. Read drains the pipe into partial and moves each complete
 * line into lines. HasLine and Wait both call Read; Wait also reaps the child and keeps its exit
 * status and peak memory for later calls. Kill and the destructor end and reap a child that still
 * runs.
 */
#include "ChildProcess.h"

#include "core/Time.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace engine::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory) {
    // Made before the fork: the child of a process with threads (the sound mixer, the
    // physics worker) may only make system calls until it runs the program.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipes[2];
    // When the pipe cannot be made, no child starts: pid and output stay -1, so Read and Kill do
    // nothing and Wait returns -1 at once.
    if (pipe(pipes) != 0) return;
    pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        close(pipes[0]);
        close(pipes[1]);
        // Exit codes 126 and 127 are what Wait reports when the directory could not be entered or
        // the program could not be started.
        if (chdir(directory.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipes[1]);
    output = pipes[0];
    // Non-blocking, so Read's loop ends once the pipe is empty instead of waiting for more output.
    fcntl(output, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    Kill();
    if (output >= 0) close(output);
}

void ChildProcess::Read() {
    if (output < 0) return;
    char buffer[4096];
    ssize_t count;
    while ((count = read(output, buffer, sizeof buffer)) > 0) {
        partial.append(buffer, static_cast<std::size_t>(count));
        std::size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            lines.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
    }
}

bool ChildProcess::HasLine(const std::string& line) {
    Read();
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

int ChildProcess::Wait(int ms) {
    int start = Time::Millisecs();
    while (pid > 0) {
        Read();
        int raw = 0;
        rusage usage{};
        pid_t done = wait4(pid, &raw, WNOHANG, &usage);
        if (done == pid) {
            pid = -1;
            peakkilobytes = usage.ru_maxrss;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        // A timeout leaves pid set, so the child keeps running until Kill or the destructor ends
        // it.
        if (Time::Millisecs() - start > ms) return -1;
        Time::Delay(1);
    }
    Read();
    // A last line with no newline is added only here, once the child has ended.
    if (!partial.empty()) {
        lines.push_back(partial);
        partial.clear();
    }
    return status;
}

void ChildProcess::Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // Reaping at once leaves no zombie; status is left as it was.
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string BuiltProgram(const std::string& relative) {
    const char* folder = std::getenv("ENGINE_BINARY_DIR");
    return std::string(folder ? folder : ".") + "/" + relative;
}

}  // namespace engine::test
