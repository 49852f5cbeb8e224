// The log lines that the window and tarvel-cli write about the line, in one
// place so that both say exactly the same. UTF-8 formats with %d (an
// integer), %s (a text) and %f (a number with two decimals); each client
// fills them with its own formatter.
#pragma once

namespace line_messages {

inline constexpr const char* kDriverAdded = "Добавлен совместимый драйвер датчика \"%s\"";

// %s: the port as the log names it ("COMn" on Windows, the path elsewhere).
inline constexpr const char* kPortOpened = "Порт %s успешно открыть на скорости %d бод.";
inline constexpr const char* kPortOpenFailed = "Ошибка открытия порта %s!";
inline constexpr const char* kPortClosed = "Порт %s успешно закрыт.";

inline constexpr const char* kTimeoutOutOfRange = "Таймаут должен быть в пределах от 5мс до 30000мс.";

// The range search.
inline constexpr const char* kSearchFound = "Найден датчик с адресом %d. Тип: %s";
inline constexpr const char* kSearchCaption = "Поиск датчиков";
inline constexpr const char* kSearchFinished = "Поиск датчиков по указанному диапазону адресов завершён.";

// The quick search, once per driver asked.
inline constexpr const char* kQuickFound = "Найден датчик с адресом #%d и типом %s.";
inline constexpr const char* kQuickNotFound = "Не удалось найти датчик с помощью драйвера %s.";

// The address change and its save.
inline constexpr const char* kAddressSet = "Для датчика #%d [%s] установлен новый адрес #%d.";
inline constexpr const char* kAddressFailed = "Ошибка установки для датчика #%d [%s] нового адреса %d. %s";
inline constexpr const char* kSettingsSaved = "Настройки датчика сохранены";
inline constexpr const char* kSaveFailed = "Ошибка сохранения настроек датчика #%d [%s]. %s";

// A poll cycle: %s the device name, %d the address; the result's text last.
inline constexpr const char* kAngles = "Датчик %s #%d. Углы (X/Y): %f / %f";
inline constexpr const char* kAngleX = "Датчик %s #%d. Угол по оси X: %f";
inline constexpr const char* kAngleY = "Датчик %s #%d. Угол по оси Y: %f";
inline constexpr const char* kAngleXFailed = "Датчик %s #%d. Ошибка определения угла по оси X. %s";
inline constexpr const char* kAngleYFailed = "Датчик %s #%d. Ошибка определения угла по оси Y. %s";
inline constexpr const char* kTemperatures = "Успешно считано у датчика #%d значения температур (X/Y): %f/%f.";
inline constexpr const char* kTemperaturesFailed = "Ошибка считывания у датчика #%d значения температур. %s";

}  // namespace line_messages

// --- The sensor's own settings, from tarvel-cli -------------------------------
namespace line_messages {

// The zero mode as the log names it.
inline constexpr const char* kZeroModeAbsoluteName = "абсолютный";
inline constexpr const char* kZeroModeRelativeName = "относительный";
// %d the address, %s the device name; then the mode, the speed or the value.
inline constexpr const char* kZeroModeRead = "Для датчика #%d [%s] считан режим нуля: %s.";
inline constexpr const char* kZeroModeReadFailed = "Ошибка чтения режима нуля датчика #%d [%s]. %s";
inline constexpr const char* kZeroModeSet = "Для датчика #%d [%s] установлен режим нуля: %s.";
inline constexpr const char* kZeroModeSetFailed = "Ошибка установки режима нуля датчика #%d [%s]. %s";
inline constexpr const char* kBaudRateSet = "Для датчика #%d [%s] установлена скорость %d бод.";
inline constexpr const char* kBaudRateSetFailed = "Ошибка установки скорости %d бод датчика #%d [%s]. %s";
// After a new speed, the port reopened at it: does the sensor answer there?
inline constexpr const char* kBaudRateAnswers = "Для датчика #%d [%s] проверена связь: датчик отвечает на скорости %d бод.";
inline constexpr const char* kBaudRateSilent =
    "Ошибка проверки связи на скорости %d бод: датчик #%d [%s] на ней не отвечает. %s";
inline constexpr const char* kFilterSet = "Для датчика #%d [%s] установлена постоянная фильтра %d.";
inline constexpr const char* kFilterSetFailed = "Ошибка установки постоянной фильтра %d датчика #%d [%s]. %s";
inline constexpr const char* kSettingsSavedOf = "Для датчика #%d [%s] настройки сохранены.";
inline constexpr const char* kFactoryReset = "Для датчика #%d [%s] восстановлены заводские настройки.";
inline constexpr const char* kFactoryResetFailed = "Ошибка восстановления заводских настроек датчика #%d [%s]. %s";
inline constexpr const char* kFactoryResetRescan =
    "Адрес и скорость датчика могли измениться: выполните поиск датчиков заново.";

}  // namespace line_messages
