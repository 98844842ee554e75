#pragma once
// The ground the files of a list in the user's state folder share: named by a hash of the
// list's path, fields written as "name length:bytes", read whole and bounded, written by the
// safe save and kept private to the user.

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvenda {

// folder/<hash of listFile>.kind
std::string ListStateFileName(std::string_view listFile, std::string_view folder,
                              std::string_view kind);

void AppendStateField(std::string& out, std::string_view name, std::string_view bytes);

// Takes the fields back in the order they were written; any field not as written spoils it.
class StateFieldReader {
  public:
    explicit StateFieldReader(std::string_view text) : text_(text) {}

    // The bytes of the next field when it has this name; nothing (and the reader spoilt)
    // otherwise.
    std::optional<std::string_view> Take(std::string_view name) {
        if (!ok_ || text_.substr(0, name.size()) != name || text_.size() <= name.size() ||
            text_[name.size()] != ' ') {
            return fail();
        }
        std::string_view rest = text_.substr(name.size() + 1);
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), length);
        // One spelling per length, so what is read writes back byte for byte.
        if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() ||
            *end != ':' || (rest[0] == '0' && end - rest.data() > 1)) {
            return fail();
        }
        rest = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
        if (length >= rest.size() || rest[length] != '\n') {
            return fail();
        }
        text_ = rest.substr(length + 1);
        return rest.substr(0, length);
    }
    std::optional<std::size_t> Count(std::string_view name) {
        const auto bytes = Take(name);
        if (!bytes) {
            return std::nullopt;
        }
        std::size_t n = 0;
        const auto [end, error] = std::from_chars(bytes->data(), bytes->data() + bytes->size(), n);
        if (error != std::errc() || end != bytes->data() + bytes->size() || bytes->empty() ||
            ((*bytes)[0] == '0' && bytes->size() > 1)) {
            return fail();
        }
        // Every counted item takes a few bytes at least, which bounds what a count can ask for.
        if (n > text_.size()) {
            return fail();
        }
        return n;
    }
    bool Peek(std::string_view name) const {
        return text_.substr(0, name.size()) == name && text_.size() > name.size() &&
               text_[name.size()] == ' ';
    }
    bool AtEnd() const { return ok_ && text_.empty(); }

  private:
    std::nullopt_t fail() {
        ok_ = false;
        return std::nullopt;
    }
    std::string_view text_;
    bool ok_ = true;
};

// The whole file, or nothing when it cannot be read, is no regular file of the user's own (a
// pipe would wait for a writer; a link is never followed) or is larger than largest.
std::optional<std::string> ReadStateFile(const std::string& path, std::size_t largest);

// What parse makes of the file, when it is one of ours and belongs to listFile; else nothing.
template <class Parse>
auto ReadListState(const std::string& path, std::size_t largest, std::string_view listFile,
                   const Parse& parse) -> decltype(parse(std::string_view())) {
    const auto text = ReadStateFile(path, largest);
    if (!text) {
        return std::nullopt;
    }
    auto state = parse(std::string_view(*text));
    if (!state || state->listFile != listFile) {
        return std::nullopt;
    }
    return state;
}

// By the safe save, the folders made as needed; both private to the user. Whatever stood at the
// name and was no file of the user's is replaced, never followed or written into. Throws
// FileError.
void WriteStateFile(const std::string& path, const std::string& text);

// A lock file of the state folder opened for flock, never through a link and never waiting:
// with create, made when missing and put in place of anything at the name that is not a regular
// file of the user's. -1 when it cannot be had.
int OpenStateLock(const std::string& path, bool create);

}  // namespace orvenda
