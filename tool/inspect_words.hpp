#pragma once
// What a segment record or a scenario slot means to a route author: the
// object's Italian name, where it stands, and the fields of the description
// line that produced it, worked back from the packed values.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/tables.hpp"

namespace sb::tool {

// One field of a description line (or one property of a segment), as the
// author wrote it; `text` replaces the number for names, board texts, times.
struct Value {
    std::string name;
    long long number = 0;
    std::string unit;                 // " m", " km/h", " ‰" or nothing
    std::optional<std::string> text;  // UTF-8
    std::string shown;                // the text as the text output shows it, when it differs
    std::string remark;               // shown in parentheses after the value, text output only
};

struct ObjectView {
    std::string name;   // "segnale", "stazione", ... ; empty when the record holds no object
    std::string title;  // name with its name or text and position, for the text output
    std::optional<long long> position_m;
    std::vector<Value> fields;
};

// A field of the packed record, under the name the text output gives it.
struct RawField {
    const char* name;
    long long value;
};

// `scenario`, when given, supplies station names and board texts.
ObjectView segment_object(const std::vector<SegmentRecord>& table, std::size_t s, const ScenarioTable* scenario);
// Approach code, mountain zone, line speed, gradient, adhesion.
std::vector<Value> segment_properties(const std::vector<SegmentRecord>& table, std::size_t s);
std::vector<RawField> segment_raw(const SegmentRecord& r);

ObjectView slot_object(std::size_t slot, const ScenarioEntry& e);
std::vector<RawField> slot_raw(const ScenarioEntry& e);  // every number; the text apart
// "stazione", "cartello indicatore", "progressiva chilometrica", "treno", "scenario", "servizio", "nessun ruolo".
const char* slot_role(std::size_t slot, const ScenarioEntry& e);

// "name=value unit (remark)" for a field, "name value unit" for a property.
std::string field_text(const Value& v);
std::string property_text(const Value& v);
// A Windows-1252 text between « and », in UTF-8 with control bytes escaped.
std::string quoted(const Text& text);

}  // namespace sb::tool
