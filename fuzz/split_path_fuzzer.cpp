// Fuzz target: any bytes as a path, split by split_path.
//
// The path is the input up to its first NUL, in a block of exactly that
// length so that the sanitizer sees any read past its end. Each output sits
// in front of canary bytes, which must never change; each must end in its
// NUL within its size. Beyond that the parts must make sense:
// - the drive is the path's first two characters when its second is ':', and
//   empty otherwise (leading spaces skipped, as everywhere);
// - the name and the extension hold no separator, and the extension is empty
//   or one full stop and what follows it;
// - when no part reached its size, the parts put together are the path as
//   split_path looks at it (its first 80 characters after the spaces);
// - every output, asked for alone, is the same as when all are asked for, and
//   asking for none is allowed.
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "text_helpers.h"

namespace {

const size_t canary_size = 16;
const unsigned char canary = 0xA5;

// One output buffer of the given size followed by canary bytes.
struct Output {
    explicit Output(size_t size) : size(size) { memset(bytes, canary, sizeof bytes); }

    // The text, checking its NUL and the canary.
    std::string text() const {
        const void* end = memchr(bytes, 0, size);
        FUZZ_CHECK(end != nullptr);
        for (size_t i = size; i < size + canary_size; ++i) FUZZ_CHECK(bytes[i] == static_cast<char>(canary));
        return std::string(bytes, static_cast<const char*>(end));
    }

    size_t size;
    char bytes[PATH_DIRECTORY_SIZE + canary_size];
};

bool holds_separator(const std::string& text) {
    return text.find('/') != std::string::npos || text.find('\\') != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const void* nul = memchr(data, 0, size);
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    char* path = new char[length + 1];
    memcpy(path, data, length);
    path[length] = '\0';

    Output drive(PATH_DRIVE_SIZE), directory(PATH_DIRECTORY_SIZE), name(PATH_NAME_SIZE),
        extension(PATH_EXTENSION_SIZE);
    split_path(path, drive.bytes, directory.bytes, name.bytes, extension.bytes);
    std::string parts[] = {drive.text(), directory.text(), name.text(), extension.text()};

    std::string considered = path + strspn(path, " ");
    if (considered.size() > PATH_CONSIDERED) considered.resize(PATH_CONSIDERED);
    bool has_drive = considered.size() >= 2 && considered[1] == ':';
    FUZZ_CHECK(parts[0] == (has_drive ? considered.substr(0, 2) : std::string()));
    FUZZ_CHECK(!holds_separator(parts[2]) && !holds_separator(parts[3]));
    FUZZ_CHECK(parts[3].empty() || (parts[3][0] == '.' && parts[3].find('.', 1) == std::string::npos));
    bool cut = parts[1].size() == PATH_DIRECTORY_SIZE - 1 || parts[2].size() == PATH_NAME_SIZE - 1 ||
               parts[3].size() == PATH_EXTENSION_SIZE - 1;
    if (!cut) FUZZ_CHECK(parts[0] + parts[1] + parts[2] + parts[3] == considered);

    // Each output alone, then none at all.
    for (int only = 0; only < 4; ++only) {
        Output alone(only == 0 ? PATH_DRIVE_SIZE
                     : only == 1 ? PATH_DIRECTORY_SIZE
                     : only == 2 ? PATH_NAME_SIZE
                                 : PATH_EXTENSION_SIZE);
        char* outputs[4] = {nullptr, nullptr, nullptr, nullptr};
        outputs[only] = alone.bytes;
        split_path(path, outputs[0], outputs[1], outputs[2], outputs[3]);
        FUZZ_CHECK(alone.text() == parts[only]);
    }
    split_path(path, nullptr, nullptr, nullptr, nullptr);
    delete[] path;
    return 0;
}
