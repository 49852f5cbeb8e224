#include "text_format.h"

#include "data_text.h"

#include <cmath>
#include <limits>
#include <string>

std::optional<std::int32_t> ParseInt32(QStringView aText)
{
    // Leading blanks are passed over, as the platform's converters do;
    // anything after the digits is not.
    qsizetype pos = 0;
    while (pos < aText.size() && (aText[pos] == u' ' || aText[pos] == u'\t'))
        ++pos;
    bool negative = false;
    if (pos < aText.size() && (aText[pos] == u'-' || aText[pos] == u'+')) {
        negative = aText[pos] == u'-';
        ++pos;
    }
    if (pos == aText.size())
        return std::nullopt;
    // Accumulate as a negative number so that INT32_MIN fits too.
    std::int64_t value = 0;
    for (; pos < aText.size(); ++pos) {
        const char16_t c = aText[pos].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 - (c - u'0');
        if (value < std::numeric_limits<std::int32_t>::min())
            return std::nullopt;
    }
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

namespace {

[[noreturn]] void ThrowBadFormat(const QString& aFormat)
{
    throw TFormatError(QStringLiteral("Формат \"%1\" неверен или несовместим с аргументом.")
                           .arg(aFormat)
                           .toStdString());
}

// A reading that is no number, in the log as in the fields.
QString NonFiniteText(double aValue)
{
    if (std::isnan(aValue))
        return QStringLiteral("NAN");
    return aValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

}  // namespace

QString FormatLogText(const QString& aFormat, std::initializer_list<TLogArg> aArgs,
                      const QLocale& aLocale)
{
    QString result;
    result.reserve(aFormat.size() + 16 * static_cast<qsizetype>(aArgs.size()));
    auto arg = aArgs.begin();
    for (qsizetype i = 0; i < aFormat.size(); ++i) {
        const QChar c = aFormat[i];
        if (c != u'%') {
            result += c;
            continue;
        }
        if (++i == aFormat.size())
            ThrowBadFormat(aFormat);
        const QChar directive = aFormat[i];
        if (directive == u'%') {
            result += u'%';
            continue;
        }
        if (arg == aArgs.end())
            ThrowBadFormat(aFormat);
        const auto& value = (arg++)->Value();
        if (directive == u'd' && std::holds_alternative<qint64>(value)) {
            result += QString::number(std::get<qint64>(value));
        } else if (directive == u's' && std::holds_alternative<QString>(value)) {
            result += std::get<QString>(value);
        } else if (directive == u'f' && std::holds_alternative<double>(value)) {
            const double real = std::get<double>(value);
            if (!std::isfinite(real)) {
                result += NonFiniteText(real);  // spelt as the fields show it
                continue;
            }
            // Number in the C locale, then the user's separator: grouping never
            // creeps in, whatever the locale's number options say.
            QString number = QString::number(real, 'f', 2);
            number.replace(u'.', aLocale.decimalPoint());
            result += number;
        } else {
            ThrowBadFormat(aFormat);
        }
    }
    return result;
}

QString FloatToText(double aValue, const QLocale& aLocale)
{
    // The data formats' shortest text, with the user's decimal separator.
    QString text = QString::fromStdString(NumberText(aValue));
    text.replace(u'.', aLocale.decimalPoint());
    return text;
}

