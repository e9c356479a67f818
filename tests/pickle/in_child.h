#pragma once
// Runs a piece of a test in a forked child, for reads that may hang or take
// the process's memory: a child that doesn't finish in time is killed by
// its own alarm, so the test fails instead of holding up the whole run, and
// the child's peak memory is its own, not the test binary's so far.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace lumeridge::testing {

struct ChildOutcome {
    bool finished = false;    // false: killed (by the alarm, or out of memory)
    int signal = 0;
    std::string failure;      // what() of what `body` threw; "" when nothing
    long peak_growth_kib = 0; // peak resident memory the body added
};

inline ChildOutcome run_in_child(const std::function<void()>& body, unsigned seconds) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Keeps a read that grows without end from taking the machine's
        // memory before the alarm comes (sanitizers reserve far more).
        rlimit space{std::uint64_t{6} << 30, std::uint64_t{6} << 30};
        setrlimit(RLIMIT_AS, &space);
#endif
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        std::string failure;
        try {
            body();
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty()) failure = "(an exception without text)";
        }
        getrusage(RUSAGE_SELF, &after);
        const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + failure;
        for (std::size_t at = 0; at < report.size();) {
            const ssize_t n = write(fds[1], report.data() + at, report.size() - at);
            if (n <= 0) _exit(2);
            at += std::size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) report.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    ChildOutcome outcome;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
    if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        return outcome;
    }
    const std::size_t line = report.find('\n');
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && line != std::string::npos;
    if (outcome.finished) {
        outcome.peak_growth_kib = std::stol(report.substr(0, line));
        outcome.failure = report.substr(line + 1);
    }
    return outcome;
}

}  // namespace lumeridge::testing
