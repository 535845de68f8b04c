// The least a program can spend writing many small files into the current
// directory, one after the other, in one of two ways; bench/run-edits times
// it beside -x* and tar xf:
//
//   extract_floor unnamed COUNT SIZE
//       each file made without a name, written, linked under its name and
//       closed: the four calls -x* makes for a member, so that no file ever
//       stands half written under its name;
//   extract_floor named COUNT SIZE
//       each file made under its name, written and closed: a file stands
//       under its name from its first byte, as tar writes it (without the
//       calls tar then makes for the owner, mode and times).
//
// The files are named f00000, f00001, ...; every byte is 'x'.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool write_unnamed(int directory, const char* name, const std::vector<char>& bytes) {
    int file = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0) return false;
    bool done = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                linkat(file, "", directory, name, AT_EMPTY_PATH) == 0;
    return close(file) == 0 && done;
}

bool write_named(int directory, const char* name, const std::vector<char>& bytes) {
    int file = openat(directory, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0) return false;
    bool done = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(file) == 0 && done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "unnamed") != 0 && strcmp(argv[1], "named") != 0)) {
        fprintf(stderr, "usage: extract_floor unnamed|named COUNT SIZE\n");
        return 2;
    }
    bool unnamed = strcmp(argv[1], "unnamed") == 0;
    long count = atol(argv[2]), size = atol(argv[3]);
    if (count < 0 || count > 99999 || size < 0 || size > (1L << 30)) {
        fprintf(stderr, "extract_floor: COUNT is at most 99999, SIZE at most 1 GiB\n");
        return 2;
    }
    std::vector<char> bytes(static_cast<size_t>(size), 'x');
    int directory = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        perror("extract_floor: .");
        return 1;
    }
    char name[24];  // f and five digits
    for (long i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "f%05ld", i);
        if (!(unnamed ? write_unnamed(directory, name, bytes) : write_named(directory, name, bytes))) {
            perror(name);
            return 1;
        }
    }
    return 0;
}
