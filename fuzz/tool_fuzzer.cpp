// Fuzz target: the whole library manager, bindle_main, on files made from
// the input.
//
// The input is up to four sections separated by "~~~~": the command tail (cut
// at 255 bytes), then the bytes of the file LIB, of the file LIST and of the
// file FILE.DAT. A section that is absent leaves its file out; an empty one
// gives an empty file. The files are written into work/, a scratch
// directory emptied before every run inside a directory that holds nothing
// else, and the entry routine runs there as the tool's tests run it
// (bindle_run.h): the key wait answering at once, standard output captured
// and the exit routine replaced by one that throws back to the target.
// After every run:
// - the exit code is 0 and a message was written;
// - every descriptor the run opened is closed again (memory leaks are
//   libFuzzer's own check);
// - no temporary file (DATA, two letters, a full stop, three letters) is
//   left, unless the tail or LIB holds that name, as a library or a member
//   of that name may be written on purpose, and no directory was made;
// - nothing but work/ is in the directory around it.
// Inputs that send the tool outside work/ on purpose (a name holding "..",
// an absolute path, in the tail or in LIST) are not run.
//
// work/ is the current directory only while the files are written and the
// tool runs, since libFuzzer reads its corpus and writes its findings
// relative to the directory it was started in. A crash inside the tool
// happens in work/, so give libFuzzer an absolute -artifact_prefix (run.sh
// does).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bindle_run.h"
#include "fuzz_support.h"
#include "scratch_files.h"
#include "startup.h"

namespace {

const std::string separator = "~~~~";
const char* const file_names[] = {"LIB", "LIST", "FILE.DAT"};

// The directory around the scratch directory, the scratch directory, and
// the directory the fuzzer was started in, which is the current directory
// again after each run (libFuzzer reads its corpus and writes its findings
// there).
struct Places {
    std::string outer;
    std::string work;
    int started_in;
};

const Places& places() {
    static const Places made = [] {
        Places p{fuzz_support::scratch_root(), fuzz_support::scratch_root() + "/work",
                 open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (p.started_in < 0 || mkdir(p.work.c_str(), 0755) != 0)
            fuzz_support::fail("cannot make %s", p.work.c_str());
        return p;
    }();
    return made;
}

// Whether the tail may name something outside the current directory: any
// "..", or a '/' anywhere but at the start of a word that holds no other '/'
// (so "/v" and "/aFILE.DAT" are switches, while "-a/dev/x" and "/x/y" are
// absolute paths). Names holding '/' could only reach subdirectories, of
// which there are none.
bool tail_leaves_directory(const std::string& tail) {
    if (tail.find("..") != std::string::npos) return true;
    for (size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] != '/') continue;
        if (i > 0 && tail[i - 1] != ' ') return true;
        size_t end = tail.find(' ', i);
        if (tail.find('/', i + 1) < (end == std::string::npos ? tail.size() : end)) return true;
    }
    return false;
}

// Whether the list file may name something outside the current directory:
// any "..", or a name that begins with '/'. The files it names are only
// read, but a device opened as root can do harm.
bool list_leaves_directory(const std::string& list) {
    if (list.find("..") != std::string::npos) return true;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != '/') continue;
        unsigned char before = i > 0 ? static_cast<unsigned char>(list[i - 1]) : 0;
        if (i == 0 || before < 0x24 || before > 0x7E || before == ',' || before == ';') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Places& where = places();
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> sections;
    for (size_t from = 0;;) {
        size_t at = sections.size() < 3 ? input.find(separator, from) : std::string::npos;
        sections.push_back(input.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + separator.size();
    }
    std::string tail = sections[0].substr(0, COMMAND_TAIL_LIMIT);
    if (tail_leaves_directory(tail) || (sections.size() > 2 && list_leaves_directory(sections[2]))) return -1;

    testing_support::empty_directory(where.work);
    if (chdir(where.work.c_str()) != 0) fuzz_support::fail("cannot enter %s", where.work.c_str());
    for (size_t i = 1; i < sections.size(); ++i) testing_support::write_file(file_names[i - 1], sections[i]);

    int descriptors = testing_support::open_descriptors();
    testing_support::ProgramRun run = testing_support::bindle(tail);
    if (fchdir(where.started_in) != 0) fuzz_support::fail("cannot go back to the starting directory");
    // BINDLE_FUZZ_SHOW=1 shows what the tool wrote, for looking into a finding.
    static const bool show = getenv("BINDLE_FUZZ_SHOW") != nullptr;
    if (show) fprintf(stderr, "tail \"%s\" -> exit %d:\n%s\n", tail.c_str(), run.exit_code, run.output.c_str());

    FUZZ_CHECK(run.exit_code == 0);
    FUZZ_CHECK(!run.output.empty());
    FUZZ_CHECK(testing_support::open_descriptors() == descriptors);
    const std::string& library = sections.size() > 1 ? sections[1] : std::string();
    for (const std::string& name : testing_support::directory_names(where.work)) {
        struct stat status;
        std::string path = where.work + "/" + name;
        if (lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
            fuzz_support::fail("directory %s made", path.c_str());
        if (testing_support::is_temporary_name(name) && tail.find(name) == std::string::npos &&
            library.find(name) == std::string::npos)
            fuzz_support::fail("temporary file %s left behind", name.c_str());
    }
    std::vector<std::string> outer = testing_support::directory_names(where.outer);
    FUZZ_CHECK(outer.size() == 1 && outer[0] == "work");
    return 0;
}
