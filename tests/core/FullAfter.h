#pragma once

#include <sys/resource.h>

#include <csignal>

namespace engine::test {

// Files stop growing at this many bytes while it lives, as on a disk that fills up.
class FullAfter {
public:
    explicit FullAfter(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldsignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullAfter() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldsignal);
    }
    FullAfter(const FullAfter&) = delete;
    FullAfter& operator=(const FullAfter&) = delete;

private:
    rlimit old;
    void (*oldsignal)(int);
};

}  // namespace engine::test
