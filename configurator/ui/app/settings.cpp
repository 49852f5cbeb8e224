#include "settings.h"

#include "text_format.h"

namespace {

const QString kComPortNum = QStringLiteral("ComPortNum");
const QString kComPortName = QStringLiteral("ComPortName");
const QString kComPortBaudRate = QStringLiteral("ComPortBaudRate");
const QString kComPortTimeout = QStringLiteral("ComPortTimeout");
const QString kDelayPauseRead = QStringLiteral("DelayPauseRead");
const QString kFastExchange = QStringLiteral("FastExchange");
const QString kPollInterval = QStringLiteral("PollInterval");
const QString kReopenLostPort = QStringLiteral("ReopenLostPort");
const QString kLanguage = QStringLiteral("Language");

std::optional<std::int32_t> ReadInt32(const QSettings& aStore, const QString& aName) {
    if (!aStore.contains(aName)) return std::nullopt;
    const QVariant value = aStore.value(aName);
    switch (value.typeId()) {
    case QMetaType::Int: return value.toInt();
    case QMetaType::UInt:  // a DWORD read back unsigned: keep its 32 bits
        return static_cast<std::int32_t>(value.toUInt());
    case QMetaType::QString:
        // Text is the only type an INI file has; in the registry it is the
        // wrong type.
        if (aStore.format() == QSettings::IniFormat) return ParseInt32(value.toString());
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::optional<QString> ReadString(const QSettings& aStore, const QString& aName) {
    if (!aStore.contains(aName)) return std::nullopt;
    const QVariant value = aStore.value(aName);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

void WriteInt32(QSettings& aStore, const QString& aName, const std::optional<std::int32_t>& aValue) {
    if (aValue) aStore.setValue(aName, static_cast<int>(*aValue));
}

}  // namespace

std::unique_ptr<QSettings> OpenSettings() {
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\SlopeTune"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("SlopeTune"));
#endif
}

TStoredSettings ReadSettings(const QSettings& aStore) {
    TStoredSettings values;
    values.ComPortNum = ReadInt32(aStore, kComPortNum);
    values.ComPortName = ReadString(aStore, kComPortName);
    values.ComPortBaudRate = ReadInt32(aStore, kComPortBaudRate);
    values.ComPortTimeout = ReadInt32(aStore, kComPortTimeout);
    values.DelayPauseRead = ReadInt32(aStore, kDelayPauseRead);
    values.FastExchange = ReadInt32(aStore, kFastExchange);
    values.PollInterval = ReadInt32(aStore, kPollInterval);
    values.ReopenLostPort = ReadInt32(aStore, kReopenLostPort);
    return values;
}

void WriteSettings(QSettings& aStore, const TStoredSettings& aValues) {
    WriteInt32(aStore, kComPortNum, aValues.ComPortNum);
    if (aValues.ComPortName) aStore.setValue(kComPortName, *aValues.ComPortName);
    WriteInt32(aStore, kComPortBaudRate, aValues.ComPortBaudRate);
    WriteInt32(aStore, kComPortTimeout, aValues.ComPortTimeout);
    WriteInt32(aStore, kReopenLostPort, aValues.ReopenLostPort);
    WriteInt32(aStore, kDelayPauseRead, aValues.DelayPauseRead);
    WriteInt32(aStore, kFastExchange, aValues.FastExchange);
    WriteInt32(aStore, kPollInterval, aValues.PollInterval);
    aStore.sync();
}

std::optional<QString> ReadLanguageSetting(const QSettings& aStore) { return ReadString(aStore, kLanguage); }
