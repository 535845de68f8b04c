#include <cstdio>
#include <bindle/reader.hpp>
int main() { // greet in C++: prints the text it carries, or why it cannot
    auto library = bindle::Library::open_self(); // closes itself at the end
    if (!library) return std::fprintf(stderr, "greet: %s\n", library.error_text()), 1;
    auto text = library->load_string("greeting.txt");
    if (!text) return std::fprintf(stderr, "greet: greeting.txt: %s\n", text.error_text()), 1;
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
}
