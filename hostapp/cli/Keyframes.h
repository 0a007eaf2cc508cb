// An animatable value over frames: a constant, or keys VALUE@FRAME with
// linear interpolation between them and the end keys held outside.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace epihost::cli {

class Keyframes {
public:
    struct Key {
        int frame;
        double value;
    };

    // "250" or "0@0,1000@99". Throws std::invalid_argument with the reason.
    static Keyframes Parse(std::string_view text);
    static Keyframes Constant(double value) { return Keyframes({{0, value}}); }

    double At(int frame) const;
    const std::vector<Key>& Keys() const { return m_keys; }

private:
    explicit Keyframes(std::vector<Key> keys) : m_keys(std::move(keys)) {}
    std::vector<Key> m_keys;  // sorted by frame, frames distinct
};

}  // namespace epihost::cli
