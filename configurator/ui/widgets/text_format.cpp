#include "text_format.h"

#include <QCoreApplication>

#include "data_text.h"

#include <limits>
#include <string>
#include <vector>

namespace {

TLineArg LineArg(qint64 aValue) { return TLineArg(static_cast<long long>(aValue)); }

TLineArg LineArg(double aValue) { return TLineArg(aValue); }

TLineArg LineArg(const QString& aValue) { return TLineArg(aValue.toStdString()); }

}  // namespace

std::optional<std::int32_t> ParseInt32(QStringView aText) {
    // Leading blanks are passed over, as the platform's converters do;
    // anything after the digits is not.
    qsizetype pos = 0;
    while (pos < aText.size() && (aText[pos] == u' ' || aText[pos] == u'\t')) ++pos;
    bool negative = false;
    if (pos < aText.size() && (aText[pos] == u'-' || aText[pos] == u'+')) {
        negative = aText[pos] == u'-';
        ++pos;
    }
    if (pos == aText.size()) return std::nullopt;
    // Accumulate as a negative number so that INT32_MIN fits too.
    std::int64_t value = 0;
    for (; pos < aText.size(); ++pos) {
        const char16_t c = aText[pos].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 - (c - u'0');
        if (value < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    }
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(const QString& aText) {
    if (const std::optional<std::int32_t> value = ParseInt32(aText)) return *value;
    throw TConvertError(QCoreApplication::translate("TextFormat", "\"%1\" не является допустимым целым числом.")
                            .arg(aText)
                            .toStdString());
}

QString FormatLogText(const QString& aFormat, std::initializer_list<TLogArg> aArgs, const QLocale& aLocale) {
    // The one filler of the log's formats, tarvel-cli's too; only the
    // separator is the user's.
    std::vector<TLineArg> args;
    args.reserve(aArgs.size());
    for (const TLogArg& arg : aArgs)
        std::visit([&args](const auto& aValue) { args.push_back(LineArg(aValue)); }, arg.Value());
    try {
        return QString::fromStdString(FormatLine(aFormat.toStdString(), args, aLocale.decimalPoint().toStdString()));
    } catch (const TLineFormatError&) {
        throw TFormatError(
            QCoreApplication::translate("TextFormat", "Формат \"%1\" неверен или несовместим с аргументом.")
                .arg(aFormat)
                .toStdString());
    }
}

QString FloatToText(double aValue, const QLocale& aLocale) {
    // The data formats' shortest text, with the user's decimal separator.
    QString text = QString::fromStdString(NumberText(aValue));
    text.replace(u'.', aLocale.decimalPoint());
    return text;
}
