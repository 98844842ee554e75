#pragma once
// Saving that never damages the file that was there: a temporary file in the same folder,
// private from its creation, given the old file's owner, group, mode and user attributes,
// flushed to disk, then renamed over the old one. Where a rename would change what the user
// sees as the file (more than one hard link, an owner or group the saver cannot give, a folder
// that cannot be written) the file is written in place instead, with its old bytes kept until
// the new ones are safely in: a whole, synced copy of them beside the file (or in the user's
// state folder) and a record of it, which stay until the new bytes are synced, so a save that
// is killed half way can be undone (see SaveJournal.h). Scratch files get random names, are
// created exclusively, never through a link and never by an open that can wait.

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/SaveJournal.h"

namespace orvenda {

enum class WriteStage {
    None,    // no failure
    Create,  // the file cannot be created (folder missing, access denied, read-only file)
    Write,   // the bytes did not all reach the disk
};

struct WriteFailure {
    WriteStage stage = WriteStage::None;
    int error = 0;      // errno of the failing call
    std::string cause;  // when not empty, says more than errno can (in the system's encoding)
};

class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();  // removes the temporary file unless Commit succeeded
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Before Begin, for a file beside a list that the user did not name (its companion): an
    // existing file is written only when it is the saver's own or belongs to owner (the list's
    // owner), so a file planted by someone else never receives the list's contents.
    void OnlyOwnedBy(uid_t owner);
    // Before Begin, for a file of the private state folder: no link at its name is followed and
    // whatever stands there that is not a regular file of the saver's is replaced; it is always
    // renamed into place, readable by the user alone.
    void InPrivateFolder();

    // Checks that the file may be replaced and opens the temporary file; false on failure.
    // Removes temporary files of earlier saves of this file whose process no longer runs.
    bool Begin();
    // All bytes or false; after a false nothing more is written.
    bool Write(std::string_view bytes);
    // Flushes, closes and renames over the target (or writes in place); false on failure, the
    // old file's bytes kept.
    bool Commit();

    const WriteFailure& Failure() const { return failure_; }
    // The file actually written: a symbolic link's target.
    const std::string& Target() const { return target_; }

  private:
    bool fail(WriteStage stage, int error, std::string cause = {});
    void discard();
    bool resolveLinks();
    bool openTemporary(bool exists, const struct stat& old);
    bool commitInPlace();
    void readPending();
    int keepCopy(const std::string& oldBytes, const struct stat& info, const std::string& state,
                 std::string& copy);

    std::string path_;    // the file as named by the caller
    std::string target_;  // the file actually replaced (a symbolic link's target)
    std::string temp_;
    int fd_ = -1;
    bool direct_ = false;         // a device or pipe: written in place, never renamed over
    bool inPlace_ = false;        // a regular file rewritten where it stands, from bytes_
    bool private_ = false;        // a file of the private state folder
    std::optional<uid_t> owner_;  // besides the saver, whose existing file may be written
    std::string bytes_;  // the new bytes of an in-place write, all prepared before it starts
    std::string real_;   // target_'s real path, which names its record
    std::optional<InterruptedSave> pending_;  // an earlier save of the file that was cut short
    WriteFailure failure_;
};

// The temporary name a save of target uses, and the name of a copy of its old bytes beside it:
// hidden, within the name limit however long target's name is, telling which file they belong
// to, with a random part (16 hex digits) that nobody can take in advance.
std::string TemporaryNameFor(const std::string& target, std::string_view random);
std::string CopyNameFor(const std::string& target, std::string_view random);

// Where the random parts of scratch names come from: the kernel's random source, unless a test
// that takes names in advance gives them.
using ScratchNameSource = std::function<std::string()>;
void SetScratchNameSource(ScratchNameSource source);

// The points of an in-place save where a test stops it (a kill) or makes it fail for real.
enum class SaveStep {
    CopyKept,      // the copy and its record are synced; no byte of the file has changed yet
    PieceWritten,  // one more piece of the new bytes is in the file
    Restoring,     // the new bytes failed; the old ones are about to be put back
};
using SaveStepHook = std::function<void(SaveStep)>;
void SetSaveStepHook(SaveStepHook hook);

}  // namespace orvenda
