// Whole-file reads of configuration files, and the helpers of their parsers.
#include "std/textfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "std/std_private.h"

namespace vx::sys {

// Reads a whole configuration file into memory in its constructor and gives parsers the means to
// walk it. A caller checks status() first, since text() is empty unless the read succeeded. The
// text, and the lines that Lines cuts from it, are views into a buffer the SmallFile frees when it
// goes, so they must not outlive it.
SmallFile::SmallFile(const char *name)
{
    FILE *f = OpenMapped(name, "rb", path_, sizeof path_);
    if (f == nullptr)
        return;
    // Holds for each failure below that sets no other status.
    status_ = Status::kUnreadable;
    if (fstat(fileno(f), &info_) == 0) {
        if (static_cast<size_t>(info_.st_size) > kLimit) {
            status_ = Status::kTooLarge;
        } else {
            // One byte more than the size, so a file that grew since is seen.
            size_t room = static_cast<size_t>(info_.st_size) + 1;
            data_ = static_cast<char *>(std::malloc(room));
            if (data_) {
                size_ = std::fread(data_, 1, room, f);
                // For a file of 10 bytes, room is 11: reading 10 is the whole file, reading 11
                // means it grew.
                if (size_ > kLimit || std::ferror(f))
                    size_ = 0;
                else
                    status_ = size_ < room ? Status::kOk : Status::kTooLarge;
            }
        }
    }
    std::fclose(f);
    if (status_ != Status::kOk)
        size_ = 0;
}

SmallFile::~SmallFile()
{
    std::free(data_);
}

// Device and inode tell which file it is; size and modification time tell whether it changed.
bool SmallFile::SameAs(const struct stat &other) const
{
    return info_.st_dev == other.st_dev && info_.st_ino == other.st_ino &&
           info_.st_size == other.st_size && info_.st_mtim.tv_sec == other.st_mtim.tv_sec &&
           info_.st_mtim.tv_nsec == other.st_mtim.tv_nsec;
}

Lines::Lines(std::string_view text) : rest_(text)
{
    if (rest_.substr(0, 3) == "\xEF\xBB\xBF")
        rest_.remove_prefix(3);
}

// "a\n\nb\n" gives "a", an empty line and "b"; the last line end starts no further line.
bool Lines::Next(std::string_view &line)
{
    if (done_ || rest_.empty())
        return false;
    size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
        line = rest_;
        rest_ = {};
        done_ = true;
    } else {
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    number_++;
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Folds by hand so that the result does not depend on the locale.
bool EqualsFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

size_t CopyCut(std::string_view text, char *out, size_t size)
{
    // There is no room even for the terminator, so out is left untouched.
    if (size == 0)
        return 0;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

} // namespace vx::sys
