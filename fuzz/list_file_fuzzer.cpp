// Fuzz target: any bytes as a list file, read through list_read.
//
// The names list_read returns must be exactly those of a plain split of the
// file made here: runs of the name bytes 0x24..0x7E other than ',' and ';',
// every other byte a separator, a run of more than 79 bytes skipped whole.
//
// list_read takes the file in blocks of 64 KiB, which an input of libFuzzer's
// usual length never fills. An input that begins with the byte 0xFE is
// therefore written behind a filler instead: the second byte repeated so
// that the middle of the rest straddles the first block boundary. The filler
// is a separator or one overlong name, as that byte says.
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "list_file.h"
#include "scratch_files.h"

namespace {

const size_t list_block = 65536;
const uint8_t filler_mark = 0xFE;

bool is_name_byte(uint8_t c) { return c >= 0x24 && c <= 0x7E && c != ',' && c != ';'; }

std::vector<std::string> split_names(const std::vector<uint8_t>& file) {
    std::vector<std::string> names;
    size_t start = 0;  // of the run in progress
    for (size_t i = 0; i <= file.size(); ++i) {
        if (i < file.size() && is_name_byte(file[i])) continue;
        size_t length = i - start;
        if (length > 0 && length < LIST_NAME_SIZE)
            names.emplace_back(reinterpret_cast<const char*>(file.data()) + start, length);
        start = i + 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_support::scratch_root() + "/list";
    static std::vector<uint8_t> file;  // kept, so that its memory is reused
    if (size >= 2 && data[0] == filler_mark) {
        size_t rest = size - 2;
        file.assign(rest / 2 < list_block ? list_block - rest / 2 : 0, data[1]);
        file.insert(file.end(), data + 2, data + size);
    } else {
        file.assign(data, data + size);
    }
    testing_support::write_file(path, fuzz_support::as_bytes(file.data(), file.size()));

    int free_descriptor = fuzz_support::lowest_free_descriptor();
    ListNode* list = list_read(path.c_str());
    FUZZ_CHECK(fuzz_support::lowest_free_descriptor() == free_descriptor);

    std::vector<std::string> expected = split_names(file);
    FUZZ_CHECK((list == nullptr) == expected.empty());
    size_t index = 0;
    for (const ListNode* node = list; node; node = node->next, ++index) {
        size_t length = strlen(node->name);
        FUZZ_CHECK(length >= 1 && length <= LIST_NAME_SIZE - 1);
        for (size_t i = 0; i < length; ++i) FUZZ_CHECK(is_name_byte(static_cast<uint8_t>(node->name[i])));
        FUZZ_CHECK(index < expected.size());
        FUZZ_CHECK(expected[index] == node->name);
    }
    FUZZ_CHECK(index == expected.size());
    list_free(list);
    return 0;
}
