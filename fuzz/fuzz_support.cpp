#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fuzz_support {

namespace {

std::string root;

void remove_root() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
}

}  // namespace

const std::string& scratch_root() {
    if (root.empty()) {
        struct stat status;
        std::string base = stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode)
                               ? std::string("/dev/shm")
                               : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/bindle-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) fail("cannot make a scratch directory under %s", base.c_str());
        root = pattern;
        atexit(remove_root);
    }
    return root;
}

void write_file(const std::string& path, const uint8_t* bytes, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write %s", path.c_str());
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, bytes + done, size - done);
        if (put <= 0) fail("cannot write %s", path.c_str());
        done += static_cast<size_t>(put);
    }
    close(fd);
}

void empty_directory(const std::string& path) {
    for (const std::string& name : directory_names(path)) {
        std::string entry = path + "/" + name;
        if (unlink(entry.c_str()) != 0) fail("cannot remove %s", entry.c_str());
    }
}

std::vector<std::string> directory_names(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (!directory) fail("cannot read the directory %s", path.c_str());
    while (struct dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

int open_descriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (!directory) fail("cannot read /proc/self/fd");
    int count = 0;
    while (struct dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') ++count;
    closedir(directory);
    return count - 1;  // the descriptor of the listing itself
}

int lowest_free_descriptor() {
    int fd = dup(STDERR_FILENO);
    if (fd < 0) fail("cannot duplicate standard error");
    close(fd);
    return fd;
}

void fail(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    fputs("\n== fuzz check: ", stderr);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    abort();
}

}  // namespace fuzz_support
