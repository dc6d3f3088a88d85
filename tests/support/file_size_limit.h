// Files may grow to no more than the given bytes while it lives, the way a
// full disk stops a write part way (the signal is ignored so that the write
// fails instead). Programs started meanwhile inherit both.
#ifndef QUON_TESTS_FILE_SIZE_LIMIT_H
#define QUON_TESTS_FILE_SIZE_LIMIT_H

#include <csignal>
#include <sys/resource.h>

namespace quon::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit now = old_;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
};

} // namespace quon::test

#endif
