#include "record_writer.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "data_text.h"

namespace {

constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kTextNotRead = "-";

}  // namespace

std::optional<TOutputFormat> OutputFormatFromName(std::string_view aName) {
    if (aName == "text") return ofText;
    if (aName == "csv") return ofCsv;
    if (aName == "json") return ofJson;
    return std::nullopt;
}

TRecordWriter::TRecordWriter(TOutputFormat aFormat, std::vector<TColumn> aColumns)
    : fFormat(aFormat), fColumns(std::move(aColumns)) {
    for (TColumn& column : fColumns)
        if (column.fWidth < TextWidth(column.fName)) column.fWidth = TextWidth(column.fName);
}

std::string TRecordWriter::TextRow(const std::vector<std::string>& aTexts) const {
    std::string line;
    for (std::size_t i = 0; i < aTexts.size(); ++i) {
        line += aTexts[i];
        if (i + 1 == aTexts.size()) break;
        const std::size_t width = TextWidth(aTexts[i]);
        if (width < fColumns[i].fWidth) line.append(fColumns[i].fWidth - width, ' ');
        line += kColumnGap;
    }
    // Empty values at the end leave no padding behind.
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

std::string TRecordWriter::Header() const {
    std::vector<std::string> names;
    for (const TColumn& column : fColumns) names.push_back(column.fName);
    switch (fFormat) {
    case ofText: return TextRow(names);
    case ofCsv: {
        std::string line;
        for (const std::string& name : names) line.append(line.empty() ? "" : ",").append(CsvField(name));
        return line + "\n";
    }
    case ofJson: break;
    }
    return {};
}

std::string TRecordWriter::Row(const std::vector<TFieldValue>& aValues) const {
    if (aValues.size() != fColumns.size()) throw std::logic_error("a row does not fit its columns");
    std::vector<std::string> texts;
    for (const TFieldValue& value : aValues) {
        if (std::holds_alternative<std::monostate>(value)) {
            texts.emplace_back(fFormat == ofText ? kTextNotRead : fFormat == ofJson ? "null" : "");
        } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
            texts.push_back(std::to_string(*whole));
        } else if (const auto* reading = std::get_if<double>(&value)) {
            // JSON has no word for what is no number.
            texts.push_back(fFormat == ofJson && !std::isfinite(*reading) ? "null" : NumberText(*reading));
        } else {
            const std::string& text = std::get<std::string>(value);
            texts.push_back(fFormat == ofJson ? JsonString(text) : fFormat == ofCsv ? CsvField(text) : text);
        }
    }
    switch (fFormat) {
    case ofText: return TextRow(texts);
    case ofCsv: {
        std::string line;
        for (std::size_t i = 0; i < texts.size(); ++i) line.append(i == 0 ? "" : ",").append(texts[i]);
        return line + "\n";
    }
    case ofJson: {
        std::string line = "{";
        for (std::size_t i = 0; i < texts.size(); ++i)
            line.append(i == 0 ? "" : ",").append(JsonString(fColumns[i].fName)).append(":").append(texts[i]);
        return line + "}\n";
    }
    }
    return {};
}

std::string CsvField(std::string_view aText) {
    if (aText.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(aText);
    std::string quoted = "\"";
    for (const char c : aText) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(std::string_view aText) {
    std::string literal = "\"";
    for (const char c : aText) {
        switch (c) {
        case '"': literal += "\\\""; break;
        case '\\': literal += "\\\\"; break;
        case '\n': literal += "\\n"; break;
        case '\r': literal += "\\r"; break;
        case '\t': literal += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                literal += escape;
            } else {
                literal += c;
            }
        }
    }
    return literal + "\"";
}
