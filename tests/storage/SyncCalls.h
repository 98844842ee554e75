#pragma once
// Every fsync of the storage test program passes through here, so a test can see what a save
// made durable and when, and can make the disk refuse it.

#include <string>
#include <vector>

namespace orvenda::test {

struct SyncCall {
    std::string bytes;         // what the synced file held (empty for a folder)
    bool folder = false;       // a folder was synced: a rename in it made durable
    std::string watchedBytes;  // what the watched file held at that moment
};

// Records the program's fsync calls while it lives; with failWith set, each call fails with that
// errno instead of reaching the disk.
class SyncWatch {
  public:
    explicit SyncWatch(std::string watchedPath, int failWith = 0);
    ~SyncWatch();
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;

    const std::vector<SyncCall>& Calls() const { return calls_; }

  private:
    friend int OnSync(int fd);

    std::string watchedPath_;
    int failWith_ = 0;
    std::vector<SyncCall> calls_;
};

}  // namespace orvenda::test
