// Small text files read whole (configuration files), and the line and
// comparison helpers their parsers share.
#ifndef VEXA_STD_TEXTFILE_H
#define VEXA_STD_TEXTFILE_H

#include <cstddef>
#include <string_view>
#include <sys/stat.h>

namespace vx::sys {

class SmallFile {
public:
    enum class Status { kOk, kMissing, kTooLarge, kUnreadable };

    // Configuration files are a few lines; anything larger is not one.
    static constexpr size_t kLimit = 1 << 20;

    // Opens a program file name (mapped, case-insensitive fallback).
    explicit SmallFile(const char *name);
    ~SmallFile();
    SmallFile(const SmallFile &) = delete;
    SmallFile &operator=(const SmallFile &) = delete;

    Status status() const { return status_; }
    std::string_view text() const { return {data_, size_}; }
    const char *path() const { return path_; }
    // Identifies this state of the file, to report a fault once.
    bool SameAs(const struct stat &other) const;
    const struct stat &info() const { return info_; }

private:
    Status status_ = Status::kMissing;
    char *data_ = nullptr;
    size_t size_ = 0;
    struct stat info_ {};
    char path_[1024] = {};
};

// Lines of a text without their line ends ("\n" or "\r\n"), counted from 1.
// A byte-order mark at the start is skipped.
class Lines {
public:
    explicit Lines(std::string_view text);
    bool Next(std::string_view &line);
    int number() const { return number_; }

private:
    std::string_view rest_;
    int number_ = 0;
    bool done_ = false;
};

std::string_view Trim(std::string_view s);
// ASCII letters compare without regard to case; other bytes exactly.
bool EqualsFolded(std::string_view a, std::string_view b);
// Copies at most size - 1 bytes and terminates; returns the length copied.
size_t CopyCut(std::string_view text, char *out, size_t size);

} // namespace vx::sys

#endif
