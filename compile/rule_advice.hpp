#pragma once
// What the steps after the reading tell: the rules' errors 11 to 13 and the
// reserved-field stops 1250 and 1251, each at the line of the object concerned.

#include <cstdint>
#include <initializer_list>

#include "format/diagnostics.hpp"
#include "model/tables.hpp"

namespace sb {

class RuleAdvice {
public:
    RuleAdvice(const SegmentTable& seg, Diagnostics* sink) : seg_(seg), sink_(sink) {}
    // A reduction point the rules added in segment s.
    void placed(long long s);
    // `about`: the segment of the signal or slowdown start; `tried`: the segments that
    // were full; `position`: where the point was wanted, as ErrorPosition has it.
    void error(int code, long long about, std::int32_t position, std::initializer_list<long long> tried);

private:
    const SegmentTable& seg_;
    Diagnostics* sink_;
};

// The stop of `errore` 1250 or 1251, told at the line of what stands in segment 1.
Diagnostic reserved_field_diagnostic(int errore, const SegmentTable& seg, const Diagnostics& faithful);

}  // namespace sb
