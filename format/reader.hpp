// The library reader for C++: the C calls of <bindle/library_reader.h> and
// <bindle/library_index.h> behind a library object that frees what it holds.
//
// Header-only, for C++17 and later, and usable with -fno-exceptions: no
// call throws. Every call that can fail gives a Result, which holds either
// the value or the reason (LibError) the C call left, so a program tells a
// missing file from a damaged one without asking lib_last_error itself.
// Memory running out while a std::vector or std::string grows is the
// standard library's own failure: it throws std::bad_alloc, or ends the
// program when exceptions are off.
//
//   auto library = bindle::Library::open("game.lib");
//   if (!library) { fprintf(stderr, "game.lib: %s\n", library.error_text()); return 1; }
//   for (bindle::Entry entry : *library) printf("%.*s\n", (int)entry.name().size(), entry.name().data());
//   auto title = library->load_string("title.txt");
//
// Threads. A Library's const calls may run in any number of threads at
// once, as the C calls under them may; moving or destroying it must come
// after all of them have returned. A Mapping may be read from any thread.
//
// Lifetimes. An Entry points into its Library's directory and is valid as
// long as that Library lives (and is not moved from). A Mapping stays valid
// after its Library is gone, until it is destroyed itself.
#ifndef BINDLE_FORMAT_READER_HPP
#define BINDLE_FORMAT_READER_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#if __cplusplus >= 202002L && __has_include(<span>)
#include <span>
#endif

#include "library_index.h"
#include "library_reader.h"

namespace bindle {

// A value, or the reason why there is none.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)), error_(LIB_ERROR_NONE) {}
    Result(LibError error) : error_(error == LIB_ERROR_NONE ? LIB_ERROR_ARGUMENT : error) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // The value; only when ok(): asked of a failed result, it ends the
    // program (std::terminate), as no exception may be thrown.
    T& value() & { return checked(), *value_; }
    const T& value() const& { return checked(), *value_; }
    T&& value() && { return checked(), std::move(*value_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // LIB_ERROR_NONE when ok(), else the reason.
    LibError error() const { return error_; }
    const char* error_text() const { return lib_error_text(error_); }

private:
    void checked() const {
        if (!value_) std::terminate();
    }
    std::optional<T> value_;
    LibError error_;
};

// One member of a library's directory.
class Entry {
public:
    explicit Entry(const LibEntry* entry) : entry_(entry) {}

    // The name as stored, up to its NUL (at most 12 bytes).
    std::string_view name() const {
        const void* end = std::memchr(entry_->name, '\0', LIB_NAME_SIZE);
        return {entry_->name, end ? static_cast<std::size_t>(static_cast<const char*>(end) - entry_->name)
                                  : static_cast<std::size_t>(LIB_NAME_SIZE)};
    }
    std::uint32_t size() const { return entry_->size; }
    // The C entry, for the C calls.
    const LibEntry* c_entry() const { return entry_; }

    friend bool operator==(Entry a, Entry b) { return a.entry_ == b.entry_; }
    friend bool operator!=(Entry a, Entry b) { return a.entry_ != b.entry_; }

private:
    const LibEntry* entry_;
};

// Walks the directory in its order.
class EntryIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    EntryIterator() = default;
    explicit EntryIterator(const LibEntry* entry) : entry_(entry) {}
    Entry operator*() const { return Entry(entry_); }
    EntryIterator& operator++() {
        entry_ = entry_->next;
        return *this;
    }
    EntryIterator operator++(int) {
        EntryIterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(EntryIterator a, EntryIterator b) { return a.entry_ == b.entry_; }
    friend bool operator!=(EntryIterator a, EntryIterator b) { return a.entry_ != b.entry_; }

private:
    const LibEntry* entry_ = nullptr;
};

// A member's bytes shown in memory without a copy (lib_map_entry); unmapped
// when destroyed. Move-only.
class Mapping {
public:
    Mapping(Mapping&& other) noexcept
        : mapping_(std::exchange(other.mapping_, nullptr)), data_(other.data_), size_(std::exchange(other.size_, 0)) {}
    Mapping& operator=(Mapping&& other) noexcept {
        if (this != &other) {
            lib_unmap(mapping_);
            mapping_ = std::exchange(other.mapping_, nullptr);
            data_ = other.data_;
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { lib_unmap(mapping_); }

    // The member's first byte; not to be read when size() is 0.
    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }
#ifdef __cpp_lib_span
    std::span<const std::byte> bytes() const { return {data_, size_}; }
#endif

private:
    friend class Library;
    Mapping(LibMapping* mapping, const void* data, std::size_t size)
        : mapping_(mapping), data_(static_cast<const std::byte*>(data)), size_(size) {}
    LibMapping* mapping_;
    const std::byte* data_;
    std::size_t size_;
};

// An open library, its directory and an index of it. Opened for reading
// only; closed, and everything freed, when destroyed. Move-only.
class Library {
public:
    // The library in the file at path.
    static Result<Library> open(const char* path) { return from(lib_open_read_only(path)); }
    static Result<Library> open(const std::string& path) { return open(path.c_str()); }
    // The library that the running program carries behind its own image.
    static Result<Library> open_self() { return from(lib_open_self()); }

    Library(Library&& other) noexcept
        : handle_(std::exchange(other.handle_, 0)),
          directory_(std::exchange(other.directory_, nullptr)),
          index_(std::exchange(other.index_, nullptr)),
          count_(std::exchange(other.count_, 0)) {}
    Library& operator=(Library&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, 0);
            directory_ = std::exchange(other.directory_, nullptr);
            index_ = std::exchange(other.index_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { release(); }

    // The directory, in its order; a library without members has none.
    EntryIterator begin() const { return EntryIterator(directory_); }
    EntryIterator end() const { return EntryIterator(); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // The first entry of exactly this name (case counts); LIB_ERROR_NO_MEMBER
    // when there is none, names longer than 12 bytes or with a NUL included.
    Result<Entry> find(std::string_view name) const {
        char wanted[LIB_NAME_SIZE];
        if (name.size() > LIB_NAME_LONGEST || name.find('\0') != std::string_view::npos) return LIB_ERROR_NO_MEMBER;
        std::memcpy(wanted, name.data(), name.size());
        wanted[name.size()] = '\0';
        const LibEntry* found = index_ ? lib_index_find(index_, wanted) : lib_find_entry(directory_, wanted);
        if (!found) return LIB_ERROR_NO_MEMBER;
        return Entry(found);
    }

    // The member, whole, in a new vector or string.
    Result<std::vector<std::byte>> load(Entry entry) const { return load_into<std::vector<std::byte>>(entry); }
    Result<std::vector<std::byte>> load(std::string_view name) const {
        Result<Entry> entry = find(name);
        if (!entry) return entry.error();
        return load(*entry);
    }
    Result<std::string> load_string(Entry entry) const { return load_into<std::string>(entry); }
    Result<std::string> load_string(std::string_view name) const {
        Result<Entry> entry = find(name);
        if (!entry) return entry.error();
        return load_string(*entry);
    }

    // Up to count bytes of the member from offset within it into the buffer:
    // the bytes read, fewer where the member ends first, 0 at or past its
    // end.
    Result<std::size_t> read(Entry entry, std::uint32_t offset, void* buffer, std::size_t count) const {
        std::uint32_t asked = count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
        std::int64_t got = lib_read_entry(handle_, entry.c_entry(), offset, buffer, asked);
        if (got < 0) return lib_last_error();
        return static_cast<std::size_t>(got);
    }
#ifdef __cpp_lib_span
    Result<std::size_t> read(Entry entry, std::uint32_t offset, std::span<std::byte> buffer) const {
        return read(entry, offset, buffer.data(), buffer.size());
    }
#endif

    // The member shown in memory without a copy; LIB_ERROR_NO_MAPPING where
    // the system or the file cannot map it: load it instead.
    Result<Mapping> map(Entry entry) const {
        LibMapping* mapping = nullptr;
        const void* data = lib_map_entry(handle_, entry.c_entry(), &mapping);
        if (!data) return lib_last_error();
        return Mapping(mapping, data, entry.size());
    }

    // The C handle and directory, for the C calls; they stay the Library's.
    LibHandle c_handle() const { return handle_; }
    const LibEntry* c_directory() const { return directory_; }

private:
    explicit Library(LibHandle handle) : handle_(handle) {}

    // A library of the opened handle: its directory and index read, or the
    // reason why they cannot be. A library without members is one all the
    // same.
    static Result<Library> from(LibHandle handle) {
        if (handle == 0) return lib_last_error();
        Library library(handle);
        library.directory_ = lib_read_directory(handle);
        if (!library.directory_) {
            LibError error = lib_last_error();
            if (error != LIB_ERROR_EMPTY) return error;
            return library;
        }
        for (const LibEntry* entry = library.directory_; entry; entry = entry->next) ++library.count_;
        // Without memory for the index, lookups walk the directory instead.
        library.index_ = lib_index_directory(library.directory_);
        return library;
    }

    template <class Bytes>
    Result<Bytes> load_into(Entry entry) const {
        Bytes bytes(entry.size(), typename Bytes::value_type());
        char none;
        // A member of 0 bytes is still checked to lie inside the file.
        void* into = bytes.empty() ? static_cast<void*>(&none) : static_cast<void*>(bytes.data());
        std::int64_t got = lib_read_entry(handle_, entry.c_entry(), 0, into, entry.size());
        if (got != static_cast<std::int64_t>(entry.size())) return got < 0 ? lib_last_error() : LIB_ERROR_OUTSIDE;
        return bytes;
    }

    void release() {
        lib_free_index(index_);
        lib_free_directory(directory_);
        lib_close(handle_);
        index_ = nullptr;
        directory_ = nullptr;
        handle_ = 0;
        count_ = 0;
    }

    LibHandle handle_ = 0;
    LibEntry* directory_ = nullptr;
    LibIndex* index_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace bindle

#endif
