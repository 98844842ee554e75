#pragma once
// Acting as other users of the machine: root takes on users made up by number, each in a group
// they share, with a state folder of their own.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/storage/ChildRun.h"

namespace orvenda::test {

inline constexpr uid_t kAlice = 20001;
inline constexpr uid_t kBob = 20002;
inline constexpr gid_t kShared = 20010;  // a group both belong to

// A state folder ($XDG_STATE_HOME) of the user's own, removed with everything in it.
class UserState {
  public:
    explicit UserState(uid_t uid)
        : path_("/tmp/orvenda-state-" + std::to_string(uid) + "-" + std::to_string(::getpid()) +
                "-" + std::to_string(serial()++)) {
        std::filesystem::remove_all(path_);
        ::mkdir(path_.c_str(), 0700);
        (void)!::chown(path_.c_str(), uid, uid);
    }
    ~UserState() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    UserState(const UserState&) = delete;
    UserState& operator=(const UserState&) = delete;
    const std::string& Path() const { return path_; }
    // Where the program keeps its own state inside it.
    std::string Orvenda() const { return path_ + "/orvenda"; }

  private:
    static int& serial() {
        static int n = 0;
        return n;
    }
    std::string path_;
};

// Runs f in a child process as user uid (primary group uid, also in kShared), with state as its
// $XDG_STATE_HOME; its text comes back. A child that hangs is ended after seconds.
inline std::string AsUser(uid_t uid, const UserState& state, const std::function<std::string()>& f,
                          unsigned seconds = 10) {
    const ChildOutcome outcome = RunInChild(seconds, [&]() -> std::string {
        const gid_t groups[] = {kShared};
        if (::setgroups(1, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            return "could not become the user";
        }
        ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        ::umask(022);
        return f();
    });
    return outcome.signal != 0 ? "killed by signal " + std::to_string(outcome.signal)
                               : outcome.text;
}

// The same with a state folder for this call alone.
inline std::string AsUser(uid_t uid, const std::function<std::string()>& f) {
    const UserState state(uid);
    return AsUser(uid, state, f);
}

}  // namespace orvenda::test
