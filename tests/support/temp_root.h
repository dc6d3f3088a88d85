// Guards for tests that touch files or the environment.
#ifndef QUON_TESTS_TEMP_ROOT_H
#define QUON_TESTS_TEMP_ROOT_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quon::test {

// Sets an environment variable (or unsets it, with a null value) for the
// guard's lifetime, then restores what was there.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A fresh, empty data root in a temporary directory: QUON_ROOT points at it
// while the guard lives; it is removed with everything in it afterwards.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Below the root: "drive_c/quon" gives <root>/drive_c/quon.
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    // Writes a file below the root, making its directories; returns its path.
    std::filesystem::path Write(std::string_view relative, std::string_view contents) const;
    // Copies a file of tests/data ("config/vexa.ini") below the root.
    std::filesystem::path Copy(std::string_view data_file, std::string_view relative) const;
    // The whole file below the root, or nullopt when it cannot be read.
    std::optional<std::string> Read(std::string_view relative) const;

private:
    std::filesystem::path path_;
    std::optional<ScopedEnv> env_;
};

// Runs in another working directory for the guard's lifetime.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace quon::test

#endif
