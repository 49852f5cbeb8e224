// The data that tarvel-cli writes to standard output, as a table of named
// columns in one of three formats:
//   text  a header line, then rows in columns aligned for people
//   csv   a header line, then rows; fields quoted only where they must be
//   json  one object per row and line, no header
// A value not read is "-" in text, empty in CSV and null in JSON. Rows go out
// one by one as they come, so every column has its width from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum TOutputFormat : std::uint8_t {
    ofText,
    ofCsv,
    ofJson,
};

// "text", "csv", "json"; nullopt for any other name.
std::optional<TOutputFormat> OutputFormatFromName(std::string_view aName);

// One value of a row: not read, a whole number, a reading (NumberText), or a text.
using TFieldValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct TColumn {
    std::string fName;
    // The text format's width in characters (never less than the name's);
    // a longer value pushes the columns after it. The last column is never padded.
    std::size_t fWidth = 0;
};

class TRecordWriter {
public:
    TRecordWriter(TOutputFormat aFormat, std::vector<TColumn> aColumns);

    // The header line with its line break; empty for JSON.
    std::string Header() const;
    // One row with its line break; one value per column, in their order.
    std::string Row(const std::vector<TFieldValue>& aValues) const;

private:
    std::string TextRow(const std::vector<std::string>& aTexts) const;

    TOutputFormat fFormat;
    std::vector<TColumn> fColumns;
};

// A CSV field: as it is, or in double quotes (with quotes doubled) when it
// holds a comma, a quote or a line break.
std::string CsvField(std::string_view aText);
// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string JsonString(std::string_view aText);
