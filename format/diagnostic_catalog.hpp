#pragma once
// Every diagnostic the programs can tell, defined once: its code, its
// severity, the words of each of its messages, its cause and its remedy.
// A call site names an entry and gives the values its message needs; the
// authors' reference is checked against this table.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "format/diagnostics.hpp"

namespace sb {

// The tool's own messages. The numbered errors of the reading (1 to 103) and
// the reserved-field stops (1250, 1251) are named by their number instead.
enum class Diag {
    UnknownKeywordNear,
    UnknownKeywordIgnored,
    GeneralKeywordCase,
    LineOfAnotherSection,
    GeneralSectionOpen,
    UnknownSectionNear,
    UnknownSectionListed,
    GeneralHeaderNear,
    LineLostToText,
    ValueStoredAsAnother,
    TimeOutOfDay,
    DecimalComma,
    ExtraField,
    BeyondRouteEnd,
    SlowdownEndLost,
    ApproachCodeLost,
    ObjectReplacedByStation,
    StationOutOfOrder,
    CommentLooksRead,
    CommentTooMany,
    CommentSwallowsLine,
    HeaderReadAsLine,
    LineWithoutFields,
    TextLooksLikeKeyword,
    NegativePosition,
    NegativeLength,
    ProfileGoesBack,
    EmptyText,
    NumericName,
    ServiceWithoutGeneral,
    OverlappingCurve,
    RepeatedGeneralLine,
    ConvertedFromUtf8,
    UnconvertibleCharacter,
    InvalidUtf8Byte,
    Utf16File,
    MixedEncoding,
    ReservedStamp,
    ReservedCheckCode,
    Numbered,  // the text of a numbered error, by its code
};

struct DiagnosticKind {
    Diag id;
    int code;
    Severity severity;
    // The message: each {NAME} stands for an argument, in order. For the
    // numbered errors, the fixed text the caller's detail is added to.
    std::string_view message;
    // Written once per code, on its first message; empty on the others.
    std::string_view cause;
    std::string_view remedy;
};

// Every entry, in the order of their codes.
std::span<const DiagnosticKind> diagnostic_kinds();
const DiagnosticKind& diagnostic_kind(Diag id);
// The entry of a numbered error (1 to 103, 1250, 1251); nullptr for any other number.
const DiagnosticKind* numbered_kind(int code);

// The message of `id` with its arguments in place of its {NAME}s.
std::string diagnostic_text(Diag id, std::initializer_list<std::string_view> args);
// Fills a template: each new {NAME} takes the next argument, and a name met again the same one.
std::string fill_template(std::string_view text, std::initializer_list<std::string_view> args);

// A diagnostic of `id` at a place (line 0: the file as a whole).
Diagnostic make_diagnostic(Diag id, std::initializer_list<std::string_view> args, std::string file = {},
                           int line = 0, int column = 0, int end_column = 0);

// Codes as numbers, for the code and the tests that name one.
enum DiagnosticCode : int {
    UnknownKeyword = 201,
    LineOfAnotherSection = 202,
    UnknownSection = 203,
    KeywordAsText = 204,
    ValueStoredAsAnother = 205,
    TimeOutOfDay = 206,
    DecimalComma = 207,
    BeyondRouteEnd = 208,
    ObjectLost = 209,
    CommentWithKeyword = 210,
    HeaderReadAsLine = 211,
    TextLooksLikeKeyword = 212,
    NegativeValue = 213,
    ProfileGoesBack = 214,
    EmptyText = 215,
    ServiceWithoutGeneral = 216,
    OverlappingCurve = 217,
    RepeatedGeneralLine = 218,
    ApproachCodeReplaced = 219,
    LineWithoutFields = 220,
    ConvertedFromUtf8 = 301,
    EncodingError = 401,
    Utf16File = 402,
    MixedEncoding = 403,
};

}  // namespace sb
