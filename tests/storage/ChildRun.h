#pragma once
// Running a piece of a test in a child process and getting its text back, and the text of the
// FileError a call throws.

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

#include "storage/FileError.h"

namespace orvenda::test {

// What a child process gave back: the text f returned, or the signal that ended it.
struct ChildOutcome {
    std::string text;
    int signal = 0;  // 0 when the child ended by itself
};

// Runs f in a child process that SIGALRM ends after alarmSeconds; its text comes back through a
// pipe.
inline ChildOutcome RunInChild(unsigned alarmSeconds, const std::function<std::string()>& f) {
    int out[2];
    if (::pipe(out) != 0) {
        return {"no pipe"};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::alarm(alarmSeconds);
        const std::string text = f();
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        outcome.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

// The text of the FileError that f throws, or "no error".
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FileError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace orvenda::test
