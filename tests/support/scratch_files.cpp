/*
 * Gives the tests plain access to the file system: scratch directories that clean up after
 * themselves, whole files read and written as strings, links, permission bits, directory listings
 * and a count of open descriptors. ScratchDirectory builds on TemporaryDirectory, so entering the
 * directory comes after making it and leaving comes before removing it. The current directory and
 * the environment belong to the whole process, so code that changes them affects every thread.
 * Helpers that yield a value mostly throw on failure, while the link and directory makers answer
 * false.
 */
#include "scratch_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>

#include <random>
#endif

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

TemporaryDirectory::TemporaryDirectory(const std::string& base) {
    std::filesystem::path parent = base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base);
#ifdef _WIN32
    // No mkdtemp: random names until one is free.
    std::random_device seed;
    std::mt19937 random(seed());
    // An empty path_ means no directory has been made yet. A taken name and a parent that cannot
    // be written both give false, so the latter uses up all 100 attempts before the throw.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::filesystem::path candidate = parent / ("bindle-test-" + std::to_string(random() % 1000000000u));
        std::error_code failed;
        if (std::filesystem::create_directory(candidate, failed)) path_ = candidate.generic_string();
    }
    if (path_.empty()) throw std::runtime_error("cannot make a directory in " + parent.string());
#else
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string and holds
    // the real name afterwards.
    std::string pattern = (parent / "bindle-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory in " + parent.string());
    path_ = pattern;
#endif
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Removing entries needs write and search permission on the directory that holds them, which a
    // test may have taken away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string current_directory() {
    // With a null buffer getcwd allocates one itself, which is released with free.
    char* current = getcwd(nullptr, 0);
    if (!current) throw std::runtime_error("cannot tell the current directory");
    std::string path = current;
    free(current);
    return path;
}

}  // namespace

// previous_ is read before the chdir. If the chdir then fails, the finished base part is still
// destroyed, which removes the new directory.
ScratchDirectory::ScratchDirectory(const std::string& base) : TemporaryDirectory(base), previous_(current_directory()) {
    if (chdir(path().c_str()) != 0) throw std::runtime_error("cannot enter " + path());
}

// This body runs before the base destructor. With a relative base, path_ is relative too and
// resolves again only once the old directory is current.
ScratchDirectory::~ScratchDirectory() {
    // Out of it before it is removed; nothing can be done if that fails.
    (void)!chdir(previous_.c_str());
}

void write_file(const std::string& name, std::string_view bytes) {
#ifdef _WIN32
    // O_BINARY stops the C runtime from turning each newline into two bytes.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY | O_NOINHERIT, 0666);
#else
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
    if (fd < 0) throw std::runtime_error("cannot write " + name);
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part: if 4 of 10 bytes go out, the next call starts at offset 4 with
        // 6 left. Empty content skips the loop and leaves an empty file.
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            close(fd);
            throw std::runtime_error("cannot write " + name);
        }
        done += static_cast<size_t>(put);
    }
    // Some file systems report a failed write only at close.
    if (close(fd) != 0) throw std::runtime_error("cannot write " + name);
}

// The stream stays open; closing it is left to the caller, since a pipe needs pclose and a file
// fclose.
std::string read_stream(FILE* stream) {
    std::string content;
    char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0) content.append(chunk, got);
    return content;
}

std::string read_file(const std::string& name) {
    FILE* file = fopen(name.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + name);
    std::string content = read_stream(file);
    fclose(file);
    return content;
}

bool file_exists(const std::string& name) {
    std::error_code ignored;
    return std::filesystem::symlink_status(name, ignored).type() != std::filesystem::file_type::not_found;
}

unsigned mode_of(const std::string& name) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0) throw std::runtime_error("cannot look at " + name);
    // The mask drops the file type but keeps the set-id and sticky bits: 0100644 becomes 0644.
    return status.st_mode & 07777;
}

bool is_link(const std::string& name) {
#ifdef _WIN32
    std::error_code ignored;
    return std::filesystem::is_symlink(name, ignored);
#else
    struct stat status;
    return lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
#endif
}

bool make_directory(const std::string& name) {
    std::error_code failed;
    // Also false when the directory already exists.
    return std::filesystem::create_directory(name, failed);
}

bool make_symbolic_link(const std::string& target, const std::string& name) {
    std::error_code failed;
    // The target is stored as text and need not exist; a relative one is resolved from the link's
    // own directory.
    std::filesystem::create_symlink(target, name, failed);
    return !failed;
}

bool make_hard_link(const std::string& target, const std::string& name) {
    std::error_code failed;
    std::filesystem::create_hard_link(target, name, failed);
    return !failed;
}

void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");  // an empty value removes it there
#else
    // An empty value is kept here as a variable that is set but empty.
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

std::vector<std::string> directory_names(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) throw std::runtime_error("cannot read the directory " + directory);
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    // readdir promises no order, so sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void empty_directory(const std::string& directory) {
    // The names are collected before the first removal, so no listing is open while entries
    // disappear.
    for (const std::string& name : directory_names(directory)) {
        std::string path = directory + "/" + name;
        if (unlink(path.c_str()) != 0) std::filesystem::remove_all(path);  // a directory
    }
}

int open_descriptors() {
#ifdef _WIN32
    // The C runtime's descriptors that stand for an open handle.
    int count = 0;
    for (int fd = 0; fd < 2048; ++fd)
        if (_get_osfhandle(fd) != -1) ++count;
    return count;
#else
    DIR* listing = opendir("/proc/self/fd");
    if (!listing) throw std::runtime_error("cannot read /proc/self/fd");
    int count = 0;
    while (struct dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') ++count;
    closedir(listing);
    // With 0, 1 and 2 open, the listing takes a fourth descriptor, so count is 4 and the result 3.
    return count - 1;  // the descriptor of the listing itself
#endif
}

}  // namespace testing_support
