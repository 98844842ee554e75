#pragma once
// Saving that never damages the file that was there: a temporary file in the same folder,
// flushed to disk, then renamed over the old one.

#include <string>
#include <string_view>

namespace orvenda {

enum class WriteStage {
    None,    // no failure
    Create,  // the file cannot be created (folder missing, access denied, read-only file)
    Write,   // the bytes did not all reach the disk
};

struct WriteFailure {
    WriteStage stage = WriteStage::None;
    int error = 0;  // errno of the failing call
};

class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();  // removes the temporary file unless Commit succeeded
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Checks that the file may be replaced and opens the temporary file; false on failure.
    bool Begin();
    // All bytes or false; after a false nothing more is written.
    bool Write(std::string_view bytes);
    // Flushes, closes and renames over the target; false on failure, the old file untouched.
    bool Commit();

    const WriteFailure& Failure() const { return failure_; }

  private:
    bool fail(WriteStage stage, int error);
    void discard();

    std::string path_;    // the file as named by the caller
    std::string target_;  // the file actually replaced (a symbolic link's target)
    std::string temp_;
    int fd_ = -1;
    bool direct_ = false;  // a device or pipe: written in place, never renamed over
    WriteFailure failure_;
};

}  // namespace orvenda
