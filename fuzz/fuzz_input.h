// Reads a fuzz input as a stream of numbers; past its end every number is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    size_t left() const { return at_ < size_ ? size_ - at_ : 0; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() {
        uint16_t low = Byte();
        return uint16_t(low | Byte() << 8);
    }
    // 0 to n - 1.
    unsigned Below(unsigned n) { return n ? Word() % n : 0; }
    bool Flag() { return Byte() & 1; }
    std::string Bytes(size_t n) {
        std::string s;
        while (n-- && !empty()) s += char(Byte());
        return s;
    }
    std::string Rest() { return Bytes(left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzzing
