// The log lines that the window and tarvel-cli write about the line, in one
// place so that both say exactly the same. UTF-8 formats with %d (an
// integer), %s (a text) and %f (a number with two decimals); each client
// fills them with its own formatter.
#pragma once

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>

#include "line_format.h"
#include "ui_language.h"

namespace line_messages {

// A text with its English: the Russian one is the constant itself, which the
// window writes as it is; LineText (line_format.h) gives the English.
struct TTextEnglish {
    const char* fRu;
    const char* fEn;
};

inline constexpr const char* kDriverAdded = "Добавлен совместимый драйвер датчика \"%s\"";

// %s: the port as the log names it ("COMn" on Windows, the path elsewhere).
inline constexpr const char* kPortOpened = "Порт %s успешно открыть на скорости %d бод.";
inline constexpr const char* kPortOpenFailed = "Ошибка открытия порта %s!";
inline constexpr const char* kPortClosed = "Порт %s успешно закрыт.";
// The port's device went away (%s the port, %s why): the port is closed.
inline constexpr const char* kPortLost = "Связь с портом %s потеряна: %s. Порт закрыт.";
// %s the port, %s the name it is reopened by.
inline constexpr const char* kPortReopenWait =
    "Порт %s будет открыт снова, как только устройство вернётся (%s); опрос продолжится.";
inline constexpr const char* kPortReopened = "Порт %s снова открыт на скорости %d бод.";
// Why a port was lost, by the system's code: the words for the %s of
// kPortLost ("ошибка N: …" with the system's own words for any other code).
inline constexpr const char* kLossIo = "ошибка ввода-вывода, устройство отключено или обесточено";
inline constexpr const char* kLossNoDevice = "устройство отключено";
inline constexpr const char* kLossUnknown = "устройство не отвечает";
// A system's error by its code, before its own words.
inline constexpr const char* kSystemError = "ошибка %d";

// The words for kPortLost's cause from the system's code and words.
inline std::string PortLossCause(std::int32_t aSystemCode, const std::string& aSystemText,
                                 TUiLanguage aLanguage = TUiLanguage::ru) {
    switch (aSystemCode) {
    case 0: return LineText(kLossUnknown, aLanguage);
    case EIO: return LineText(kLossIo, aLanguage);
    case ENODEV:
    case ENXIO:
    case ENOENT: return LineText(kLossNoDevice, aLanguage);
    default: return FormatLine(LineText(kSystemError, aLanguage), {aSystemCode}) + ": " + aSystemText;
    }
}

// Why a port did not open: the line after kPortOpenFailed (PortOpenCauseLine
// in port_open_words.h). %s first: the port as kPortOpenFailed names it.
inline constexpr const char* kOpenMissing = "Порт %s не найден: устройство отсутствует или отключено.";
// %s the program, %d its process number.
inline constexpr const char* kOpenBusyBy = "Порт %s занят программой %s (PID %d).";
// %s the programs: "picocom (PID 812), minicom (PID 907)".
inline constexpr const char* kOpenBusyByMany = "Порт %s занят программами: %s.";
inline constexpr const char* kOpenBusy = "Порт %s занят другой программой.";
// %s the device's group, twice.
inline constexpr const char* kOpenJoinGroup =
    "Нет прав на доступ к порту %s. Доступ к нему даёт группа %s: добавьте себя в неё командой "
    "sudo usermod -aG %s $USER и войдите в систему заново.";
inline constexpr const char* kOpenLogInAgain =
    "Нет прав на доступ к порту %s. Вы уже состоите в группе %s, но программа запущена до того, "
    "как вас в неё добавили: войдите в систему заново.";
inline constexpr const char* kOpenGroupNoHelp =
    "Нет прав на доступ к порту %s. Членство в группе %s доступа к нему не даёт: обратитесь к "
    "администратору (права на порт можно выдать правилом udev).";
inline constexpr const char* kOpenNoPermission = "Нет прав на доступ к порту %s: обратитесь к администратору.";
inline constexpr const char* kOpenNotSerial = "%s не является последовательным портом.";
inline constexpr const char* kOpenSpeedRefused = "Порт %s не поддерживает скорость %d бод.";
inline constexpr const char* kOpenAlreadyOpen = "Порт уже открыт: сначала закройте его.";
// %s the system's code and words ("ошибка 5: Input/output error").
inline constexpr const char* kOpenOther = "Порт %s не открыт: %s.";
inline constexpr const char* kOpenUnknown = "причина неизвестна";

inline constexpr const char* kTimeoutOutOfRange = "Таймаут должен быть в пределах от 5мс до 30000мс.";

// A port opened for the fast exchange on a USB adapter that holds received
// bytes back longer than this: %s the port, %d the timer, %d what it may add
// to a poll cycle of kExchangesPerPollCycle exchanges, %s its sysfs file.
inline constexpr int kLatencyTimerGoodMs = 1;
inline constexpr int kExchangesPerPollCycle = 3;
inline constexpr const char* kLatencyTimer =
    "Порт %s: таймер задержки USB-адаптера %d мс — каждый ответ датчика может приходить на столько же позже, "
    "цикл опроса — до %d мс дольше. Уменьшить до 1 мс: echo 1 > %s (от имени root) или правило udev "
    "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\".";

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

// The English of the texts above.
inline constexpr TTextEnglish kEnglishOfLine[] = {
    {kDriverAdded, "Added a compatible sensor driver \"%s\""},
    {kPortOpened, "Port %s opened at %d baud."},
    {kPortOpenFailed, "Failed to open port %s!"},
    {kPortClosed, "Port %s closed."},
    {kPortLost, "Lost connection to port %s: %s. The port is closed."},
    {kPortReopenWait, "Port %s will be opened again as soon as the device comes back (%s); polling will resume."},
    {kPortReopened, "Port %s opened again at %d baud."},
    {kLossIo, "input/output error, the device is unplugged or has no power"},
    {kLossNoDevice, "the device is unplugged"},
    {kLossUnknown, "the device does not respond"},
    {kSystemError, "error %d"},
    {kOpenMissing, "Port %s not found: the device is missing or unplugged."},
    {kOpenBusyBy, "Port %s is in use by %s (PID %d)."},
    {kOpenBusyByMany, "Port %s is in use by: %s."},
    {kOpenBusy, "Port %s is in use by another program."},
    {kOpenJoinGroup,
     "No permission to access port %s. The group %s gives access to it: add yourself to it with "
     "sudo usermod -aG %s $USER and log in again."},
    {kOpenLogInAgain,
     "No permission to access port %s. You are already in the group %s, but the program was started "
     "before you were added to it: log in again."},
    {kOpenGroupNoHelp,
     "No permission to access port %s. Membership of the group %s does not give access to it: ask "
     "your administrator (a udev rule can grant access to the port)."},
    {kOpenNoPermission, "No permission to access port %s: ask your administrator."},
    {kOpenNotSerial, "%s is not a serial port."},
    {kOpenSpeedRefused, "Port %s does not support %d baud."},
    {kOpenAlreadyOpen, "The port is already open: close it first."},
    {kOpenOther, "Port %s not opened: %s."},
    {kOpenUnknown, "reason unknown"},
    {kTimeoutOutOfRange, "The timeout must be between 5 ms and 30000 ms."},
    {kLatencyTimer,
     "Port %s: the USB adapter's latency timer is %d ms, so each sensor answer may arrive that much later "
     "and a poll cycle may take up to %d ms longer. To lower it to 1 ms: echo 1 > %s (as root) or a udev rule "
     "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\"."},
    {kSearchFound, "Found sensor at address %d. Type: %s"},
    {kSearchCaption, "Sensor search"},
    {kSearchFinished, "Sensor search over the given address range finished."},
    {kQuickFound, "Found sensor at address #%d of type %s."},
    {kQuickNotFound, "No sensor found with driver %s."},
    {kAddressSet, "Sensor #%d [%s] set to the new address #%d."},
    {kAddressFailed, "Failed to set sensor #%d [%s] to the new address %d. %s"},
    {kSettingsSaved, "Sensor settings saved"},
    {kSaveFailed, "Failed to save the settings of sensor #%d [%s]. %s"},
    {kAngles, "Sensor %s #%d. Angles (X/Y): %f / %f"},
    {kAngleX, "Sensor %s #%d. X-axis angle: %f"},
    {kAngleY, "Sensor %s #%d. Y-axis angle: %f"},
    {kAngleXFailed, "Sensor %s #%d. Failed to read the X-axis angle. %s"},
    {kAngleYFailed, "Sensor %s #%d. Failed to read the Y-axis angle. %s"},
    {kTemperatures, "Read temperatures (X/Y) from sensor #%d: %f/%f."},
    {kTemperaturesFailed, "Failed to read temperatures from sensor #%d. %s"},
};

}  // namespace line_messages

// --- The sensor's own settings (the window and tarvel-cli); polling every found sensor
namespace line_messages {

// Zero modes as the operator reads them.
inline constexpr const char* kZeroModeAbsolute = "Абсолютный";
inline constexpr const char* kZeroModeRelative = "Относительный";
// %s after the sensor: the mode's name.
inline constexpr const char* kZeroModeIs = "Датчик #%d [%s] работает в режиме нуля \"%s\".";
inline constexpr const char* kZeroModeReadFailed = "Ошибка чтения режима нуля датчика #%d [%s]. %s";
inline constexpr const char* kZeroModeSet = "Для датчика #%d [%s] установлен режим нуля \"%s\".";
inline constexpr const char* kZeroModeFailed = "Ошибка установки для датчика #%d [%s] режима нуля \"%s\". %s";
inline constexpr const char* kBaudRateSet = "Для датчика #%d [%s] установлена скорость %d бод.";
inline constexpr const char* kBaudRateFailed = "Ошибка установки для датчика #%d [%s] скорости %d бод. %s";
inline constexpr const char* kFilterSet = "Для датчика #%d [%s] установлена постоянная фильтра %d.";
inline constexpr const char* kFilterFailed = "Ошибка установки для датчика #%d [%s] постоянной фильтра %d. %s";
inline constexpr const char* kSettingsSavedOf = "Для датчика #%d [%s] настройки сохранены.";
// The family keeps every setting the moment it is set: nothing to save.
inline constexpr const char* kSavesAtOnce = "Датчик #%d [%s] сохраняет настройки сразу при их установке.";
inline constexpr const char* kFactoryRestored = "Для датчика #%d [%s] восстановлены заводские настройки.";
inline constexpr const char* kFactorySearchAgain =
    "Адрес и скорость датчика могли измениться: датчик убран из списка, выполните поиск датчиков заново.";
// The same where no list is kept (tarvel-cli).
inline constexpr const char* kFactoryResetRescan =
    "Адрес и скорость датчика могли измениться: выполните поиск датчиков заново.";
inline constexpr const char* kFactoryFailed = "Ошибка восстановления заводских настроек датчика #%d [%s]. %s";
// The answer check at the port's speed.
inline constexpr const char* kSensorAnswers = "Датчик #%d [%s] отвечает на скорости %d бод.";
inline constexpr const char* kSensorSilent = "Датчик #%d [%s] не отвечает на скорости %d бод. %s";
// An operation the sensor's family does not have; %s last: its name.
inline constexpr const char* kNotAvailable = "Датчик #%d [%s] не поддерживает операцию \"%s\".";
inline constexpr const char* kOperationZeroMode = "режим нуля";
inline constexpr const char* kOperationBaudRate = "смена скорости";
inline constexpr const char* kOperationFilter = "постоянная фильтра";
inline constexpr const char* kOperationFactory = "заводские настройки";

// Recording the readings to a file, and keeping the log (the window).
inline constexpr const char* kRecordCaption = "Записывать показания в файл";
inline constexpr const char* kRecordFilter = "Файлы CSV (*.csv);;Все файлы (*)";
inline constexpr const char* kRecordStarted = "Запись показаний в файл %s начата.";
inline constexpr const char* kRecordStopped = "Запись показаний в файл %s остановлена.";
inline constexpr const char* kRecordOpenFailed = "Не удалось начать запись показаний в файл %s: %s";
inline constexpr const char* kRecordOtherTable =
    "Файл %s содержит другую таблицу (первая строка не \"%s\"): показания в него не записываются, выберите другой файл.";
inline constexpr const char* kRecordWriteFailed =
    "Не удалось записать показания в файл %s: %s. Запись остановлена, опрос продолжается.";
// Reading a recording back (tarvel-cli stats).
inline constexpr const char* kRecordReadOpenFailed = "Не удалось открыть файл %s: %s";
inline constexpr const char* kRecordReadFailed = "Не удалось прочитать файл %s: %s";
inline constexpr const char* kRecordNotOurs =
    "Файл %s — не запись показаний Tarvel (первая строка не \"%s\"): он не читается.";
inline constexpr const char* kRecordRowsSkipped = "Пропущено строк: %d (не разобраны).";
inline constexpr const char* kRecordNoReadings = "В файле %s нет показаний за выбранное время.";
inline constexpr const char* kLogLinesDropped =
    "Удалено старых строк журнала: %d (журнал хранит последние %d строк; показания — в файле записи, если она включена).";
inline constexpr const char* kLogSaveCaption = "Сохранить журнал";
inline constexpr const char* kLogSaveFilter = "Текстовые файлы (*.txt);;Все файлы (*)";
inline constexpr const char* kLogSaved = "Журнал сохранён в файл %s.";
inline constexpr const char* kSensorListCaption = "Сохранить список датчиков";
inline constexpr const char* kSensorListSaved = "Список датчиков сохранён в файл %s.";
inline constexpr const char* kFileSaveFailed = "Не удалось сохранить файл %s: %s";

// The English of the texts above.
inline constexpr TTextEnglish kEnglishOfSettings[] = {
    {kZeroModeAbsolute, "Absolute"},
    {kZeroModeRelative, "Relative"},
    {kZeroModeIs, "Sensor #%d [%s] works in the \"%s\" zero mode."},
    {kZeroModeReadFailed, "Failed to read the zero mode of sensor #%d [%s]. %s"},
    {kZeroModeSet, "Sensor #%d [%s] set to the \"%s\" zero mode."},
    {kZeroModeFailed, "Failed to set sensor #%d [%s] to the \"%s\" zero mode. %s"},
    {kBaudRateSet, "Sensor #%d [%s] set to %d baud."},
    {kBaudRateFailed, "Failed to set sensor #%d [%s] to %d baud. %s"},
    {kFilterSet, "Sensor #%d [%s] filter constant set to %d."},
    {kFilterFailed, "Failed to set the filter constant of sensor #%d [%s] to %d. %s"},
    {kSettingsSavedOf, "Settings of sensor #%d [%s] saved."},
    {kSavesAtOnce, "Sensor #%d [%s] saves its settings as soon as they are set."},
    {kFactoryRestored, "Factory settings of sensor #%d [%s] restored."},
    {kFactorySearchAgain,
     "The sensor's address and speed may have changed: the sensor was removed from the list, search for sensors again."},
    {kFactoryResetRescan, "The sensor's address and speed may have changed: search for sensors again."},
    {kFactoryFailed, "Failed to restore the factory settings of sensor #%d [%s]. %s"},
    {kSensorAnswers, "Sensor #%d [%s] answers at %d baud."},
    {kSensorSilent, "Sensor #%d [%s] does not answer at %d baud. %s"},
    {kNotAvailable, "Sensor #%d [%s] does not support the \"%s\" operation."},
    {kOperationZeroMode, "zero mode"},
    {kOperationBaudRate, "speed change"},
    {kOperationFilter, "filter constant"},
    {kOperationFactory, "factory settings"},
    {kRecordCaption, "Record readings to a file"},
    {kRecordFilter, "CSV files (*.csv);;All files (*)"},
    {kRecordStarted, "Recording readings to file %s started."},
    {kRecordStopped, "Recording readings to file %s stopped."},
    {kRecordOpenFailed, "Could not start recording readings to file %s: %s"},
    {kRecordOtherTable,
     "File %s holds another table (the first line is not \"%s\"): readings are not written to it, choose another file."},
    {kRecordWriteFailed, "Could not write readings to file %s: %s. Recording stopped, polling goes on."},
    {kRecordReadOpenFailed, "Could not open file %s: %s"},
    {kRecordReadFailed, "Could not read file %s: %s"},
    {kRecordNotOurs, "File %s is not a Tarvel recording of readings (the first line is not \"%s\"): it is not read."},
    {kRecordRowsSkipped, "Lines skipped: %d (not understood)."},
    {kRecordNoReadings, "File %s has no readings for the chosen time."},
    {kLogLinesDropped,
     "Old log lines removed: %d (the log keeps the last %d lines; the readings are in the recording file, if recording is on)."},
    {kLogSaveCaption, "Save log"},
    {kLogSaveFilter, "Text files (*.txt);;All files (*)"},
    {kLogSaved, "Log saved to file %s."},
    {kSensorListCaption, "Save sensor list"},
    {kSensorListSaved, "Sensor list saved to file %s."},
    {kFileSaveFailed, "Could not save file %s: %s"},
};

}  // namespace line_messages

// --- Tilt alarms (the window and tarvel-cli)
namespace line_messages {

// %d the address, %s the family, %s the axis ("X" or "Y"), then the angle
// read, the limit and the reference, in the units the readings are shown in.
inline constexpr const char* kAlarmRaised =
    "Тревога: датчик #%d [%s], ось %s — угол %f вышел за предел %f от эталона %f.";
inline constexpr const char* kAlarmCleared =
    "Тревога снята: датчик #%d [%s], ось %s — угол %f вернулся в предел %f от эталона %f.";
// %d last: the failed poll cycles in a row.
inline constexpr const char* kNoAnswerRaised =
    "Тревога: датчик #%d [%s] не отвечает (циклов опроса без ответа подряд: %d).";
inline constexpr const char* kNoAnswerCleared = "Тревога снята: датчик #%d [%s] снова отвечает.";
inline constexpr const char* kAlarmsAcknowledged = "Тревоги квитированы.";

// The English of the texts above.
inline constexpr TTextEnglish kEnglishOfAlarms[] = {
    {kAlarmRaised, "Alarm: sensor #%d [%s], axis %s: angle %f is beyond the limit %f from the reference %f."},
    {kAlarmCleared,
     "Alarm cleared: sensor #%d [%s], axis %s: angle %f is back within the limit %f from the reference %f."},
    {kNoAnswerRaised, "Alarm: sensor #%d [%s] does not answer (poll cycles in a row without an answer: %d)."},
    {kNoAnswerCleared, "Alarm cleared: sensor #%d [%s] answers again."},
    {kAlarmsAcknowledged, "Alarms acknowledged."},
};

}  // namespace line_messages

// --- The search at every line speed (the window and tarvel-cli)
namespace line_messages {

inline constexpr const char* kSweepSpeed = "Поиск датчиков на скорости %d бод.";
inline constexpr const char* kSweepFound = "Найден датчик с адресом %d на скорости %d бод. Тип: %s";
// %s: each speed with its sensors, "19200 бод (#2 ЗЛТ), 38400 бод (#1 РТ40)".
inline constexpr const char* kSweepManySpeeds =
    "Датчики найдены на нескольких скоростях: %s. Порт оставлен на скорости %d бод.";
inline constexpr const char* kSweepOneSpeed = "Датчики найдены на скорости %d бод. Порт оставлен на этой скорости.";
inline constexpr const char* kSweepNone = "Датчики не найдены ни на одной скорости. Порт оставлен на скорости %d бод.";
inline constexpr const char* kSweepPortClosed = "Поиск датчиков на всех скоростях прерван: порт закрыт.";
// One speed of kSweepManySpeeds: %d the speed, %s its sensors ("#2 ЗЛТ, #5 РТ40").
inline constexpr const char* kSweepSpeedFinds = "%d бод (%s)";
inline constexpr const char* kSweepSensor = "#%d %s";

// The English of the texts above.
inline constexpr TTextEnglish kEnglishOfSweep[] = {
    {kSweepSpeed, "Searching for sensors at %d baud."},
    {kSweepFound, "Found sensor at address %d at %d baud. Type: %s"},
    {kSweepManySpeeds, "Sensors found at several speeds: %s. The port is left at %d baud."},
    {kSweepOneSpeed, "Sensors found at %d baud. The port is left at this speed."},
    {kSweepNone, "No sensors found at any speed. The port is left at %d baud."},
    {kSweepPortClosed, "Search for sensors at every speed interrupted: the port was closed."},
    {kSweepSpeedFinds, "%d baud (%s)"},
    {kSweepSensor, "#%d %s"},
};

}  // namespace line_messages

// --- tarvel-cli's MQTT publisher (read --mqtt): its lines in the line's log;
// %s the broker as its URL names it, never with a user or password.
namespace mqtt_messages {

inline constexpr const char* kConnected = "Установлено соединение с брокером MQTT %s.";
// Once an outage (or the first try) begins; %d the bound of the queue.
inline constexpr const char* kUnavailable =
    "Нет соединения с брокером MQTT %s. Показания ожидают в очереди (не более %d), попытки подключения продолжаются.";
// Once an outage ends (or at the end of the run): how many went past the bound.
inline constexpr const char* kDropped =
    "Очередь показаний для брокера MQTT была заполнена: удалено старых показаний: %d.";
inline constexpr const char* kRefused = "Брокер MQTT %s отклонил подключение.";
// At the end of the run: the readings the broker never took.
inline constexpr const char* kUndelivered = "Не доставлено брокеру MQTT показаний: %d.";

// The English of the texts above.
inline constexpr line_messages::TTextEnglish kEnglishOfMqtt[] = {
    {kConnected, "Connected to the MQTT broker %s."},
    {kUnavailable, "No connection to the MQTT broker %s. Readings wait in the queue (at most %d); connecting goes on."},
    {kDropped, "The queue of readings for the MQTT broker was full: old readings dropped: %d."},
    {kRefused, "The MQTT broker %s refused the connection."},
    {kUndelivered, "Readings not delivered to the MQTT broker: %d."},
};

}  // namespace mqtt_messages

namespace line_messages {

// Every text of this file with its English.
inline constexpr std::span<const TTextEnglish> kEnglishTables[] = {kEnglishOfLine, kEnglishOfSettings, kEnglishOfAlarms,
                                                                   kEnglishOfSweep, mqtt_messages::kEnglishOfMqtt};

}  // namespace line_messages
