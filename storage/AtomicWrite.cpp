#include "storage/AtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Fnv1a.h"
#include "storage/FileIdentity.h"
#include "storage/RegularFile.h"
#include "storage/SaveJournal.h"
#include "storage/UserFolders.h"
#include "storage/WriteAll.h"

namespace orvenda {

namespace {

constexpr const char* kTempSuffix = ".tmp";
constexpr const char* kCopySuffix = ".bak";
constexpr int kNameTries = 16;              // random names tried before giving up on a folder
constexpr std::size_t kPiece = 64 * 1024;   // an in-place write goes in pieces of this size
constexpr std::size_t kNamePrefixMax = 80;  // bytes of the file's name kept in the temporary's
// Cause of a refused link, in the system's encoding like its own texts.
constexpr const char* kForeignLinkCause = "Ссылка в общей папке принадлежит другому пользователю";
constexpr const char* kNoFreeNameCause = "Не удалось выбрать свободное имя временного файла";
constexpr const char* kNoCopyCause = "Не удалось сохранить копию прежнего содержимого файла";
constexpr const char* kSaveRunningCause = "Файл сейчас сохраняет другая копия программы";
constexpr const char* kForeignFileCause = "Файл принадлежит другому пользователю";

SaveStepHook& stepHook() {
    static SaveStepHook hook;
    return hook;
}

void step(SaveStep at) {
    if (stepHook()) {
        stepHook()(at);
    }
}

ScratchNameSource& nameSource() {
    static ScratchNameSource source;
    return source;
}

// Sixteen hex digits from the kernel's random source: a name nobody can take in advance.
std::string randomPart() {
    if (nameSource()) {
        return nameSource()();
    }
    unsigned char bytes[8];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::abort();  // no source of random names at all: nothing could be saved safely
        }
        got += static_cast<std::size_t>(n);
    }
    std::string out;
    for (const unsigned char b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

// Creates a scratch file of ours: never an existing file, never through a link, never waiting.
// It is held locked while the save runs, so no other save takes it for a left-over; EEXIST
// when the name was taken, or lost before the lock.
int createScratch(const std::string& path) {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat mine {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &mine) != 0 ||
        ::lstat(path.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
        mine.st_dev != named.st_dev) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME~HASH-" for target: the part that names the file, shared by all its temporaries.
std::string temporaryStem(const std::string& target) {
    const std::string name = nameOf(target);
    std::size_t keep = std::min(name.size(), kNamePrefixMax);
    // Never cut a UTF-8 character in two.
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    return "." + name.substr(0, keep) + "~" + hash + "-";
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // makes the rename itself durable; a failure here loses nothing written
        ::close(fd);
    }
}

// "save-HASH-": the start of the names of the copies and temporaries that saves of the file at
// real keep in the state folder, beside its record "save-HASH.record".
std::string stateStem(const std::string& real) {
    const std::string record = SaveRecordPath(real, "");
    return record.substr(1, record.rfind('.') - 1) + "-";
}

// Whether name is one of our scratch names for stem: STEM + 16 hex digits + suffix.
bool isScratchName(const std::string& name, const std::string& stem, std::string_view suffix) {
    if (name.size() != stem.size() + 16 + suffix.size() ||
        name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    return name.find_first_not_of("0123456789abcdef", stem.size()) == name.size() - suffix.size();
}

// Removes the file if it is a scratch file of ours that no save holds any more (a save keeps
// its scratch files locked while it runs).
void removeIfLeft(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

// Removes what killed saves of target left in folder: temporaries and copies with target's stem,
// but never the copy that a pending record still names.
void removeLeftScratch(const std::string& folder, const std::string& stem,
                       const std::string& keep) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if ((isScratchName(name, stem, kTempSuffix) || isScratchName(name, stem, kCopySuffix)) &&
            path != keep) {
            removeIfLeft(path);
        }
    }
    ::closedir(dir);
}

// Copies the user.* attributes of the file at from onto the open file to.
void copyUserAttributes(const std::string& from, int to) {
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    for (ssize_t i = 0; i < got;) {
        const std::string name(names.data() + i);
        i += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) != 0) {
            continue;
        }
        const ssize_t valueSize = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (valueSize < 0) {
            continue;
        }
        std::vector<char> value(static_cast<std::size_t>(valueSize) + 1);
        const ssize_t n = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (n >= 0) {
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0);
        }
    }
}

bool readAll(int fd, std::string& out) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target, std::string_view random) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return folder + temporaryStem(target) + std::string(random) + kTempSuffix;
}

std::string CopyNameFor(const std::string& target, std::string_view random) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return folder + temporaryStem(target) + std::string(random) + kCopySuffix;
}

void SetScratchNameSource(ScratchNameSource source) {
    nameSource() = std::move(source);
}

void SetSaveStepHook(SaveStepHook hook) {
    stepHook() = std::move(hook);
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)), target_(path_) {}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::OnlyOwnedBy(uid_t owner) {
    owner_ = owner;
}

void AtomicFileWriter::InPrivateFolder() {
    private_ = true;
}

bool AtomicFileWriter::fail(WriteStage stage, int error, std::string cause) {
    failure_ = {stage, error, std::move(cause)};
    discard();
    return false;
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    bytes_.clear();
}

bool AtomicFileWriter::resolveLinks() {
    // Follows the links one by one, so that a link in a folder that others may write, owned by
    // neither the saver nor the folder's owner, is refused (as the kernel refuses it in sticky
    // folders when it is told to), and a link that points nowhere gets its target created
    // rather than being replaced.
    target_ = path_;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(target_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return true;
        }
        if (hops >= 40) {
            return fail(WriteStage::Create, ELOOP);
        }
        struct stat folder {};
        const std::string where = folderOf(target_);
        if (::stat(where.c_str(), &folder) == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
            return fail(WriteStage::Create, EACCES, kForeignLinkCause);
        }
        std::string to(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target_.c_str(), to.data(), to.size());
        if (n < 0) {
            return fail(WriteStage::Create, errno);
        }
        to.resize(static_cast<std::size_t>(n));
        target_ = to.empty() || to[0] == '/' ? to : where + "/" + to;
    }
}

bool AtomicFileWriter::Begin() {
    if (path_.empty()) {
        return fail(WriteStage::Create, ENOENT);
    }
    struct stat old {};
    if (private_) {
        // Nobody else can enter the folder: what stands at the name and is not a file of ours
        // (a link, a pipe) is only in the way, and the rename replaces it.
        target_ = path_;
        const bool present = ::lstat(target_.c_str(), &old) == 0;
        if (present && S_ISDIR(old.st_mode)) {
            return fail(WriteStage::Create, EISDIR);
        }
        removeLeftScratch(folderOf(target_), temporaryStem(target_), {});
        return openTemporary(false, old);
    }
    if (!resolveLinks()) {
        return false;
    }

    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && owner_ && old.st_uid != ::geteuid() && old.st_uid != *owner_) {
        return fail(WriteStage::Create, EACCES, kForeignFileCause);
    }
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            return fail(WriteStage::Create, EISDIR);
        }
        // A rename would replace a read-only file without complaint; keep its protection.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            return fail(WriteStage::Create, errno);
        }
        if (!S_ISREG(old.st_mode)) {
            // A device or pipe cannot be replaced by renaming; write into it as it is. A pipe
            // without a reader is refused at once instead of waiting for one.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) {
                return fail(WriteStage::Create, errno);
            }
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            direct_ = true;
            return true;
        }
        real_ = RealPathOf(target_);
        readPending();
        removeLeftScratch(folderOf(target_), temporaryStem(target_),
                          pending_ ? pending_->copy : std::string());
        // Another name of the same file would keep the old bytes after a rename.
        if (old.st_nlink > 1) {
            inPlace_ = true;
            return true;
        }
    } else {
        removeLeftScratch(folderOf(target_), temporaryStem(target_), {});
    }
    return openTemporary(exists, old);
}

bool AtomicFileWriter::openTemporary(bool exists, const struct stat& old) {
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt == kNameTries) {
            return fail(WriteStage::Create, EEXIST, kNoFreeNameCause);
        }
        temp_ = TemporaryNameFor(target_, randomPart());
        // Private from its first moment: nobody can open it before it has the old file's mode.
        fd_ = createScratch(temp_);
        if (fd_ < 0) {
            const int error = errno;
            temp_.clear();
            if (error == EEXIST) {
                continue;  // taken by someone: another name
            }
            // A folder that cannot be written, holding a file that can: write the file itself.
            if (exists && !private_ && (error == EACCES || error == EPERM || error == EROFS)) {
                inPlace_ = true;
                return true;
            }
            return fail(WriteStage::Create, error);
        }
    }
    if (!exists) {
        ::fchmod(fd_, private_ ? 0600 : 0666 & ~currentUmask());
        return true;
    }
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
        // The saver cannot give the file its owner or group back: a rename would take it from
        // them. Write it in place instead.
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        temp_.clear();
        inPlace_ = true;
        return true;
    }
    if (::fchmod(fd_, old.st_mode & 07777) != 0) {
        return fail(WriteStage::Create, errno);
    }
    copyUserAttributes(target_, fd_);
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (inPlace_) {
        bytes_.append(bytes);
        return true;
    }
    if (fd_ < 0) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(WriteStage::Write, errno);
        }
        if (n == 0) {
            return fail(WriteStage::Write, ENOSPC);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int AtomicFileWriter::keepCopy(const std::string& oldBytes, const struct stat& info,
                               const std::string& state, std::string& copy) {
    // Beside the file where the folder takes it: private unless it can have the file's group.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        copy = CopyNameFor(target_, randomPart());
        const int fd = createScratch(copy);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            break;  // the folder takes no copy: the state folder's stands in
        }
        const bool groupKept = info.st_gid == ::getegid() || ::fchown(fd, -1, info.st_gid) == 0;
        ::fchmod(fd, info.st_mode & (groupKept ? 0660 : 0600));
        if (WriteAllAt(fd, oldBytes, 0) && ::fsync(fd) == 0) {
            syncFolder(folderOf(copy));
            return fd;
        }
        ::unlink(copy.c_str());
        ::close(fd);
        break;
    }
    // In the user's own state folder, which nobody else can enter.
    if (state.empty()) {
        return -1;
    }
    const std::string stem = stateStem(real_);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        copy = state + "/" + stem + randomPart() + kCopySuffix;
        const int fd = createScratch(copy);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        if (WriteAllAt(fd, oldBytes, 0) && ::fsync(fd) == 0) {
            syncFolder(state);
            return fd;
        }
        ::unlink(copy.c_str());
        ::close(fd);
        return -1;
    }
    return -1;
}

void AtomicFileWriter::readPending() {
    pending_.reset();
    if (const std::string state = ExistingPrivateStateFolder(); !state.empty()) {
        pending_ = ReadSaveRecord(SaveRecordPath(real_, state));
    }
    if (pending_ && (pending_->file != real_ || !CopyIsWhole(*pending_))) {
        pending_.reset();  // names another file, or its copy is lost: it can give nothing
    }
}

bool AtomicFileWriter::commitInPlace() {
    const int fd = ::open(target_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(WriteStage::Create, errno);
    }
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } file{fd}, held{-1};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail(WriteStage::Create, 0, kNotRegularFileCause);
    }
    // One in-place save of a file at a time, and while it runs nobody takes its record for a
    // save cut short (see FindInterruptedSave); the lock goes with the descriptor.
    // (A file system without locks keeps none, and the save goes on.)
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return fail(WriteStage::Create, EBUSY, kSaveRunningCause);
    }
    readPending();  // as it stands now that no other save can change it
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string oldBytes;
    if (!readAll(fd, oldBytes)) {
        return fail(WriteStage::Create, errno);
    }
    StreamHash oldHash;
    oldHash.Feed(oldBytes);
    StreamHash newHash;
    newHash.Feed(bytes_);

    // Before the first byte changes, a whole, synced copy of the old bytes and the record that
    // names it. A file that an interrupted save left partial is never copied: the copy of the
    // bytes before that save stays the one to go back to.
    const std::string state = PrivateStateFolder();
    if (!state.empty()) {
        removeLeftScratch(state, stateStem(real_), pending_ ? pending_->copy : std::string());
    }
    InterruptedSave journal;
    const bool partial =
        pending_ &&
        !(oldBytes.size() == pending_->oldSize && oldHash.Value() == pending_->oldHash) &&
        !(oldBytes.size() == pending_->newSize && oldHash.Value() == pending_->newHash);
    if (partial) {
        journal = *pending_;
        // Held as a save's own copy is, so nothing offers it back while this save runs.
        held.fd = ::open(journal.copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held.fd < 0 || (::flock(held.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)) {
            return fail(WriteStage::Create, EBUSY, kSaveRunningCause);
        }
    } else {
        if (pending_) {
            ForgetSave(*pending_);  // the file is whole: what that save left means nothing now
        }
        journal.file = real_;
        journal.oldSize = oldBytes.size();
        journal.oldHash = oldHash.Value();
        held.fd = keepCopy(oldBytes, info, state, journal.copy);
        if (held.fd < 0) {
            return fail(WriteStage::Create, EIO, kNoCopyCause);
        }
    }
    journal.newSize = bytes_.size();
    journal.newHash = newHash.Value();
    // Without a record nothing asks after a kill, but a copy beside the file still keeps the
    // old bytes; one in the state folder would be lost, so then the file is not touched.
    const bool recorded = !state.empty() && WriteSaveRecord(SaveRecordPath(real_, state), journal);
    if (!recorded && !partial && journal.copy.rfind(state.empty() ? "\n" : state + "/", 0) == 0) {
        ForgetSave(journal);
        return fail(WriteStage::Create, EIO, kNoCopyCause);
    }
    step(SaveStep::CopyKept);

    bool written = true;
    for (std::size_t at = 0; written && at < bytes_.size(); at += kPiece) {
        const std::string_view piece = std::string_view(bytes_).substr(at, kPiece);
        written = WriteAllAt(fd, piece, static_cast<off_t>(at));
        step(SaveStep::PieceWritten);
    }
    written =
        written && ::ftruncate(fd, static_cast<off_t>(bytes_.size())) == 0 && ::fsync(fd) == 0;
    if (!written) {
        const int error = errno;
        step(SaveStep::Restoring);
        // Put the old bytes back; the copy and its record stay unless that is durable.
        const bool restored = WriteAllAt(fd, oldBytes, 0) &&
                              ::ftruncate(fd, static_cast<off_t>(oldBytes.size())) == 0 &&
                              ::fsync(fd) == 0;
        if (restored && !partial) {
            ForgetSave(journal);
        } else if (restored) {
            WriteSaveRecord(SaveRecordPath(real_, state), *pending_);  // partial as it was
        }
        return fail(WriteStage::Write, error);
    }
    ForgetSave(journal);
    bytes_.clear();
    return true;
}

bool AtomicFileWriter::Commit() {
    if (inPlace_) {
        inPlace_ = false;
        return commitInPlace();
    }
    if (fd_ < 0) {
        return false;
    }
    if (::fsync(fd_) != 0 && !(direct_ && (errno == EINVAL || errno == EROFS))) {
        return fail(WriteStage::Write, errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return fail(WriteStage::Write, errno);
    }
    if (direct_) {
        return true;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        return fail(WriteStage::Create, errno);
    }
    temp_.clear();
    syncFolder(folderOf(target_));
    if (pending_) {
        ForgetSave(*pending_);  // the file is whole and new: the old copy would only mislead
    }
    return true;
}

}  // namespace orvenda
