// A phone's name as the voices spell it ("k", "tS", "Qts", "n1:"), held in
// place. Morae and phones are copied from stage to stage; with their names
// on the heap, the copies cost more than the stages' own work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace murlane {
namespace frontend {

class phone_name {
public:
    // Room for seven characters, where the voices' longest names (jp1's
    // Qts, jp2's n1:) have three; a longer one is cut there.
    static constexpr std::size_t capacity = 7;

    constexpr phone_name() = default;
    // A literal ("k"), whose length the compiler knows: its name is made
    // as the program is built, not as it runs.
    template <std::size_t n>
    constexpr phone_name(const char (&name)[n]) {
        static_assert(n - 1 <= capacity, "a phone's name fits");
        std::size_t size = 0;
        while (size + 1 < n && name[size] != '\0') {
            text_[size] = name[size];
            ++size;
        }
        size_ = static_cast<unsigned char>(size);
    }
    explicit phone_name(const char* name) : phone_name(std::string_view(name)) {}
    phone_name(std::string_view name) { assign(name.data(), name.size()); }
    phone_name(const std::string& name) { assign(name.data(), name.size()); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return text_; }
    char operator[](std::size_t i) const { return text_[i]; }
    std::string_view view() const { return {text_, size_}; }

    phone_name& operator+=(std::string_view more) {
        const std::size_t n = more.size() < capacity - size_ ? more.size() : capacity - size_;
        if (n > 0) std::memcpy(text_ + size_, more.data(), n);
        size_ = static_cast<unsigned char>(size_ + n);
        return *this;
    }
    phone_name& operator+=(char c) { return *this += std::string_view(&c, 1); }

    // The unused characters are zeros: eight bytes compare at once, as one
    // word (memcmp was a call for each comparison).
    friend bool operator==(const phone_name& a, const phone_name& b) {
        std::uint64_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }
    friend bool operator!=(const phone_name& a, const phone_name& b) { return !(a == b); }

private:
    void assign(const char* name, std::size_t size) {
        size_ = static_cast<unsigned char>(size < capacity ? size : capacity);
        if (size_ > 0) std::memcpy(text_, name, size_);
    }

    char text_[capacity] = {};
    unsigned char size_ = 0;
};

static_assert(sizeof(phone_name) == phone_name::capacity + 1, "no padding between the names' bytes");
static_assert(sizeof(phone_name) == sizeof(std::uint64_t), "a name compares as one word");

}  // namespace frontend
}  // namespace murlane
