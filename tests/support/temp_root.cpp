/*
 * Gives a test its own data root, environment values and working directory, and undoes each when
 * its guard ends. TempRoot makes a fresh directory and points QUON_ROOT at it through a ScopedEnv;
 * its file helpers take paths relative to that directory. Guards of the same kind may nest, since
 * each remembers what it found.
 */
#include "support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quon::test {

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    // previous_ stays empty when the variable was not set, which the destructor tells apart from a
    // variable set to an empty string.
    if (const char *old = std::getenv(name))
        previous_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

TempRoot::TempRoot()
{
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real name.
    std::string pattern = (fs::temp_directory_path() / "quon-root-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a temporary directory from " << pattern;
    path_ = pattern;
    env_.emplace("QUON_ROOT", path_.c_str());
}

TempRoot::~TempRoot()
{
    // The variable is put back before the tree goes, so it does not name a deleted directory.
    env_.reset();
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TempRoot::Write(std::string_view relative, std::string_view contents) const
{
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << file;
    return file;
}

fs::path TempRoot::Copy(std::string_view data_file, std::string_view relative) const
{
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::error_code error;
    fs::copy_file(fs::path(QUON_TEST_DATA_DIR) / data_file, file, fs::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << "cannot copy " << data_file << ": " << error.message();
    return file;
}

std::optional<std::string> TempRoot::Read(std::string_view relative) const
{
    std::ifstream in(path_ / relative, std::ios::binary);
    // A missing file gives no value, an empty file an empty string.
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ScopedCwd::ScopedCwd(const fs::path &dir) : previous_(fs::current_path())
{
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd()
{
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the program.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

} // namespace quon::test
