// Files and directories for the tests and the fuzz targets alike: scratch
// directories, whole files as strings, the names in a directory, the open
// descriptors. Nothing here needs the product or GoogleTest; what cannot be
// done throws std::runtime_error, which fails a test and ends a fuzz run as
// a crash.
#ifndef BINDLE_TESTS_SCRATCH_FILES_H
#define BINDLE_TESTS_SCRATCH_FILES_H

#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh empty directory, removed with everything in it when the object
// goes (also what was made read-only inside it).
class TemporaryDirectory {
public:
    // Made in `base`, or in the system's directory for temporary files.
    explicit TemporaryDirectory(const std::string& base = "");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A temporary directory that is the current directory while the object
// lives; the one before is current again afterwards.
class ScratchDirectory : public TemporaryDirectory {
public:
    explicit ScratchDirectory(const std::string& base = "");
    ~ScratchDirectory();

private:
    std::string previous_;
};

// Everything the stream gives, up to its end.
std::string read_stream(FILE* stream);

// Writes the bytes as the whole file, creating it or cutting it first.
void write_file(const std::string& name, std::string_view bytes);
std::string read_file(const std::string& name);
// Whether anything stands under the name, a dangling link included.
bool file_exists(const std::string& name);
// The permission bits of the file (of what a link points at).
unsigned mode_of(const std::string& name);
// The permission bits of a mode that the system keeps for a file: all of
// them on POSIX; on Windows, which keeps only whether a file is read-only,
// the owner's write bit alone.
#ifdef _WIN32
inline unsigned kept_permissions(unsigned mode) { return mode & 0200u; }
#else
inline unsigned kept_permissions(unsigned mode) { return mode; }
#endif

// Whether the name is a symbolic link.
bool is_link(const std::string& name);

// Makes a directory, a symbolic link named `name` that leads to `target`,
// or a second name of the file `target`; false when it cannot be made.
bool make_directory(const std::string& name);
bool make_symbolic_link(const std::string& target, const std::string& name);
bool make_hard_link(const std::string& target, const std::string& name);

// Sets the environment variable of this process, or removes it when `value`
// is null.
void set_environment(const char* name, const char* value);

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directory_names(const std::string& directory = ".");
// Removes everything in the directory; the directory itself stays.
void empty_directory(const std::string& directory);

// The number of descriptors open in this process.
int open_descriptors();

}  // namespace testing_support

#endif
