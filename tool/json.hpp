#pragma once
// A small streaming JSON writer: compact output, commas handled for the caller,
// strings escaped so that the result is valid UTF-8 JSON whatever bytes come in.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sb::tool {

// `text` as a JSON string literal, quotes included. Invalid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text);
// A finite double in the shortest form that reads back to the same value; "null" otherwise.
std::string json_number(double value);

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(long long number);
    JsonWriter& value(int number) { return value(static_cast<long long>(number)); }
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    template <typename T>
    JsonWriter& value(const std::optional<T>& maybe) {
        return maybe ? value(*maybe) : null();
    }

private:
    void separate();

    std::ostream& out_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    bool after_key_ = false;
};

}  // namespace sb::tool
