// The log's words for each engine report, as the window and tarvel-cli write
// them, with both decimal separators: one table of reports and their lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "line_words.h"

namespace {

const std::string kRT40 = "Инклинометр цифровой ВЕКТ РТ40";
const std::string kZLT = "Инклинометр цифровой ВЕКТ. ЗЛТ";
// The end of the latency line, shared by the cases that expect it. It begins with a space because
// it is joined straight to the timer's path.
const std::string kLatencyAdvice =
    " (от имени root) или правило udev ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
    "ATTR{latency_timer}=\"1\".";

// In the expected lines "<.>" stands for the decimal separator.
const std::string kPoint = "<.>";
const char* const kSeparators[] = {".", ","};

// Turns an expected line into the one for a given separator: "1800<.>00 / -4444<.>20" with ","
// becomes "1800,00 / -4444,20". A line without the mark comes back as it was.
std::string WithSeparator(std::string aLine, const std::string& aSeparator) {
    // The search resumes where the last replacement was made. It ends because neither separator
    // contains the mark itself.
    for (std::size_t at = aLine.find(kPoint); at != std::string::npos; at = aLine.find(kPoint, at))
        aLine.replace(at, kPoint.size(), aSeparator);
    return aLine;
}

// The driver pointer is null: the expected lines need just the address and the name.
TFoundSensor Sensor(std::uint8_t aAddress, const std::string& aName) { return {aAddress, nullptr, aName}; }

// An empty aTimer stands for a port whose latency timer is not known. The port name goes into the
// result, while the name to print is passed to the words separately.
TPortOpenResult Opened(const std::string& aPort, std::uint32_t aBaudRate, std::optional<TLatencyTimer> aTimer = {}) {
    TPortOpenResult result;
    result.fOpened = true;
    result.fPortName = aPort;
    result.fBaudRate = aBaudRate;
    result.fLatencyTimer = std::move(aTimer);
    return result;
}

// Leaves fOpened at its default, which has to be false for the result to be told as a failure.
TPortOpenResult Failed(const std::string& aPort, std::uint32_t aBaudRate, TPortOpenError aError) {
    TPortOpenResult result;
    result.fPortName = aPort;
    result.fBaudRate = aBaudRate;
    result.fError = std::move(aError);
    return result;
}

// An empty aReopenName means that the port will not be reopened, so the flag and the name cannot
// contradict each other. The loss itself names /dev/ttyUSB0 in each case, which shows that the
// printed name is the caller's: one case passes "COM4" and expects that.
TPortLostReport Lost(std::int32_t aCode, const std::string& aText, const std::string& aReopenName = {}) {
    TPortLostReport report;
    report.fLoss.fPortName = "/dev/ttyUSB0";
    report.fLoss.fSystemCode = aCode;
    report.fLoss.fSystemText = aText;
    report.fWillReopen = !aReopenName.empty();
    report.fReopenName = aReopenName;
    return report;
}

// The sensor is at address 4 and goes to 9. An empty aSaved means that there is no save result,
// either because the save threw or because the change failed before it.
TAddressChange Change(TCommandResult aChanged, std::optional<TCommandResult> aSaved) {
    TAddressChange change;
    change.fSensor = Sensor(4, kZLT);
    change.fNewAddress = 9;
    change.fChanged = aChanged;
    change.fSaved = aSaved;
    return change;
}

// An empty aT means no temperature result at all, which gives no line; a failed one gives an error
// line. The two must not be confused.
TPollReading Reading(const std::string& aName, std::uint8_t aAddress, TCommandResult aX, double aAngleX,
                     TCommandResult aY, double aAngleY, std::optional<TCommandResult> aT, double aTemp1 = 0,
                     double aTemp2 = 0) {
    // Filled by position, so the order has to follow the members of TPollReading: several
    // neighbours are doubles, and swapping them would still compile.
    return {Sensor(aAddress, aName), aX, aAngleX, aY, aAngleY, aT, aTemp1, aTemp2};
}

// The value and the mode are separate: setting the zero mode takes the mode from aValue, while
// reading it reports the one in aMode.
TSensorSetting Setting(TSensorSettingKind aKind, TCommandResult aResult, std::uint32_t aValue = 0,
                       TSensorZeroMode aMode = szmAbsolute) {
    return {Sensor(12, kRT40), aKind, aValue, aResult, aMode};
}

// One report and the lines it must give. The report is a function, not a ready list of lines, so
// that the same case can be run with words made for each separator. An empty fLines means that the
// report writes nothing.
struct TCase {
    const char* fName;
    std::function<TLogLines(const TLineWords&)> fReport;
    std::vector<std::string> fLines;
};

// Must match the sensor made by Setting(). It also has to stand after kRT40 and before kCases:
// these globals are built at start-up in the order they are written.
const std::string kSensor12 = "#12 [" + kRT40 + "]";

const TCase kCases[] = {
    {"driver added",
     [](const TLineWords& w) { return w.DriverAdded(kRT40); },
     {"Добавлен совместимый драйвер датчика \"" + kRT40 + "\""}},

    // Opening: the name is the caller's, whatever the transport calls it.
    {"port opened",
     [](const TLineWords& w) { return w.PortOpenDone(Opened("/dev/pts/3", 9600), "/dev/pts/3", {}, false); },
     {"Порт /dev/pts/3 успешно открыть на скорости 9600 бод."}},
    {"port opened, named by its number",
     [](const TLineWords& w) { return w.PortOpenDone(Opened("\\\\.\\COM3", 19200), "COM3", {}, false); },
     {"Порт COM3 успешно открыть на скорости 19200 бод."}},
    {"port opened with a slow latency timer",
     [](const TLineWords& w) {
         // The last argument allows the latency line. A timer of 16 ms is expected to cost a poll
         // cycle up to 48 ms, three times the timer.
         return w.PortOpenDone(Opened("/dev/ttyUSB0", 115200, TLatencyTimer{16, "/sys/x/latency_timer"}),
                               "/dev/ttyUSB0", {}, true);
     },
     {"Порт /dev/ttyUSB0 успешно открыть на скорости 115200 бод.",
      "Порт /dev/ttyUSB0: таймер задержки USB-адаптера 16 мс — каждый ответ датчика может приходить на столько же "
      "позже, цикл опроса — до 48 мс дольше. Уменьшить до 1 мс: echo 1 > /sys/x/latency_timer" +
          kLatencyAdvice}},
    {"a latency timer told before is not told again",
     [](const TLineWords& w) {
         // The same slow timer, but the last argument is false, so the opening is told without the
         // advice.
         return w.PortOpenDone(Opened("/dev/ttyUSB0", 9600, TLatencyTimer{16, "/sys/x/latency_timer"}), "/dev/ttyUSB0",
                               {}, false);
     },
     {"Порт /dev/ttyUSB0 успешно открыть на скорости 9600 бод."}},
    {"a latency timer of 1 ms costs nothing",
     [](const TLineWords& w) {
         // Here the latency line is allowed, and it is the value of the timer that leaves it out.
         return w.PortOpenDone(Opened("/dev/ttyUSB0", 9600, TLatencyTimer{1, "/sys/x/latency_timer"}), "/dev/ttyUSB0",
                               {}, true);
     },
     {"Порт /dev/ttyUSB0 успешно открыть на скорости 9600 бод."}},
    {"port reopened by the line",
     [](const TLineWords& w) {
         // The timer is slow and the latency line allowed, yet one line is expected: a reopening
         // by the line itself has its own words and does not repeat the advice.
         TPortOpenResult result = Opened("/dev/ttyUSB1", 115200, TLatencyTimer{16, "/sys/x/latency_timer"});
         result.fReopened = true;
         return w.PortOpenDone(result, "/dev/ttyUSB1", {}, true);
     },
     {"Порт /dev/ttyUSB1 снова открыт на скорости 115200 бод."}},
    {"port missing",
     [](const TLineWords& w) {
         // A failed opening gives two lines, the failure and its cause. For a missing port the
         // cause is in the log's own words and the system's text is not shown.
         return w.PortOpenDone(Failed("/dev/ttyUSB9", 9600, {pocMissing, ENOENT, "No such file or directory", ""}),
                               "/dev/ttyUSB9", {}, true);
     },
     {"Ошибка открытия порта /dev/ttyUSB9!", "Порт /dev/ttyUSB9 не найден: устройство отсутствует или отключено."}},
    {"port held by a program the caller found",
     [](const TLineWords& w) {
         // The holders come from the caller, not from the opening's result, and the cause then
         // names the program and its PID instead of the system's text.
         return w.PortOpenDone(Failed("/dev/ttyUSB0", 9600, {pocBusy, EBUSY, "Device or resource busy", ""}),
                               "/dev/ttyUSB0", {.fHolders = {{812, "picocom"}}}, false);
     },
     {"Ошибка открытия порта /dev/ttyUSB0!", "Порт /dev/ttyUSB0 занят программой picocom (PID 812)."}},
    {"port refused the speed",
     [](const TLineWords& w) {
         return w.PortOpenDone(Failed("/dev/ttyS0", 11400, {pocSpeedRefused, EINVAL, "Invalid argument", ""}),
                               "/dev/ttyS0", {}, false);
     },
     {"Ошибка открытия порта /dev/ttyS0!", "Порт /dev/ttyS0 не поддерживает скорость 11400 бод."}},

    {"port closed",
     [](const TLineWords& w) {
         return w.PortClosed({true, "/dev/pts/3", 0}, "/dev/pts/3");
     },
     {"Порт /dev/pts/3 успешно закрыт."}},
    {"nothing was open to close",
     [](const TLineWords& w) {
         // The first member says whether a port was really closed. When it is false there is no
         // line, even though the caller gave a name.
         return w.PortClosed({false, "", 0}, "/dev/pts/3");
     },
     {}},
    {"port lost: input/output error",
     [](const TLineWords& w) { return w.PortLost(Lost(EIO, "Input/output error"), "/dev/ttyUSB0"); },
     {"Связь с портом /dev/ttyUSB0 потеряна: ошибка ввода-вывода, устройство отключено или обесточено. Порт закрыт."}},
    {"port lost for an unknown reason, to be reopened",
     [](const TLineWords& w) { return w.PortLost(Lost(0, "", "/dev/serial/by-id/usb-FTDI-if00"), "COM4"); },
     {"Связь с портом COM4 потеряна: устройство не отвечает. Порт закрыт.",
      "Порт COM4 будет открыт снова, как только устройство вернётся (/dev/serial/by-id/usb-FTDI-if00); опрос "
      "продолжится."}},
    {"port lost with the system's own words",
     [](const TLineWords& w) { return w.PortLost(Lost(EACCES, "Permission denied"), "/dev/ttyUSB0"); },
     {"Связь с портом /dev/ttyUSB0 потеряна: ошибка " + std::to_string(EACCES) + ": Permission denied. Порт закрыт."}},

    {"search found",
     [](const TLineWords& w) { return w.SearchFound(Sensor(7, kZLT)); },
     {"Найден датчик с адресом 7. Тип: " + kZLT}},
    {"quick search found",
     [](const TLineWords& w) {
         // The members are the driver's name, the result and the address found; the address
         // matters when the result is crOK, and the failure line below leaves it out.
         return w.QuickSearchTried({kRT40, crOK, 3});
     },
     {"Найден датчик с адресом #3 и типом " + kRT40 + "."}},
    {"quick search did not find",
     [](const TLineWords& w) {
         return w.QuickSearchTried({kZLT, crNoAnswer, 0});
     },
     {"Не удалось найти датчик с помощью драйвера " + kZLT + "."}},

    {"address set and saved",
     [](const TLineWords& w) { return w.AddressChangeDone(Change(crOK, crOK)); },
     {"Для датчика #4 [" + kZLT + "] установлен новый адрес #9.", "Настройки датчика сохранены"}},
    {"address set by a family that saves at once",
     [](const TLineWords& w) { return w.AddressChangeDone(Change(crOK, crNotImplemented)); },
     {"Для датчика #4 [" + kZLT + "] установлен новый адрес #9.", "Настройки датчика сохранены"}},
    {"address set, its save failed",
     [](const TLineWords& w) { return w.AddressChangeDone(Change(crOK, crCommandFailed)); },
     {"Для датчика #4 [" + kZLT + "] установлен новый адрес #9.",
      "Ошибка сохранения настроек датчика #9 [" + kZLT + "]. Команда устройством не выполнена."}},
    {"address set, the save threw",
     [](const TLineWords& w) { return w.AddressChangeDone(Change(crOK, std::nullopt)); },
     {"Для датчика #4 [" + kZLT + "] установлен новый адрес #9."}},
    {"address change failed",
     [](const TLineWords& w) {
         // A failed change is one line with its reason; the missing save result adds nothing.
         // Address 0 is printed as a plain number, without the "#" that a successful change puts
         // before the new address.
         TAddressChange change = Change(crNoAnswer, std::nullopt);
         change.fNewAddress = 0;
         return w.AddressChangeDone(change);
     },
     {"Ошибка установки для датчика #4 [" + kZLT + "] нового адреса 0. Нет ответа от устройства."}},

    // A poll cycle: what was read first, then what failed; temperatures as delivered.
    {"angles in seconds of arc and temperatures",
     [](const TLineWords& w) {
         // With true the angles are multiplied by 3600: 0.5 gives 1800.00 and -1.2345 gives
         // -4444.20. The temperature 21.125 is an exact half and goes up to 21.13 here, while
         // ReadingTexts below gives 21.12 for the same number; the log and the table round
         // differently.
         return w.PollCycleDone(Reading(kRT40, 3, crOK, 0.5, crOK, -1.2345, crOK, 24.2424087524414, 21.125), true);
     },
     {"Датчик " + kRT40 + " #3. Углы (X/Y): 1800<.>00 / -4444<.>20",
      "Успешно считано у датчика #3 значения температур (X/Y): 24<.>24/21<.>13."}},
    {"angles in degrees",
     [](const TLineWords& w) {
         // No temperature result, so the angles are the one line. Both axes were read and share
         // it.
         return w.PollCycleDone(Reading("РТ40", 7, crOK, 0.5, crOK, -1.0, std::nullopt), false);
     },
     {"Датчик РТ40 #7. Углы (X/Y): 0<.>50 / -1<.>00"}},
    {"X read, Y failed",
     [](const TLineWords& w) {
         // With one axis failed the shared line splits in two, the angle that was read first.
         // -0.126 is rounded to -0.13, and a failed temperature read adds a third line with its
         // own reason.
         return w.PollCycleDone(Reading(kZLT, 2, crOK, -0.126, crNoAnswer, 0, crNoAnswer), false);
     },
     {"Датчик " + kZLT + " #2. Угол по оси X: -0<.>13",
      "Датчик " + kZLT + " #2. Ошибка определения угла по оси Y. Нет ответа от устройства.",
      "Ошибка считывания у датчика #2 значения температур. Нет ответа от устройства."}},
    {"Y read, X failed",
     [](const TLineWords& w) {
         // The good axis comes first even when it is Y: 0.01 degrees is 36.00 seconds.
         // Temperatures keep their unit whatever the angle's, and get two decimals even when
         // whole: -40 is "-40.00".
         return w.PollCycleDone(Reading(kZLT, 2, crIncorrectAnswer, 0, crOK, 0.01, crOK, -40, 85.5), true);
     },
     {"Датчик " + kZLT + " #2. Угол по оси Y: 36<.>00",
      "Датчик " + kZLT + " #2. Ошибка определения угла по оси X. Неверный ответ от устройства.",
      "Успешно считано у датчика #2 значения температур (X/Y): -40<.>00/85<.>50."}},
    {"nothing read, a result no driver defines",
     [](const TLineWords& w) {
         // Code 200 is no defined result and reads the same as crInternalError, which the
         // temperature line has for comparison. Nothing was read, so there are just the error
         // lines, X before Y.
         return w.PollCycleDone(
             Reading(kRT40, 255, crSerialError, 0, static_cast<TCommandResult>(200), 0, crInternalError), false);
     },
     {"Датчик " + kRT40 + " #255. Ошибка определения угла по оси X. Ошибка при работе с COM-портом.",
      "Датчик " + kRT40 + " #255. Ошибка определения угла по оси Y. Внутренная ошибка.",
      "Ошибка считывания у датчика #255 значения температур. Внутренная ошибка."}},
    {"what is no number",
     [](const TLineWords& w) {
         // Values that are not finite are written as upper-case words with their sign, without
         // decimals or separator, and are not treated as a failed read. The large temperature
         // shows that digits are not grouped: 1234567.891 becomes 1234567.89.
         const double nan = std::numeric_limits<double>::quiet_NaN();
         const double inf = std::numeric_limits<double>::infinity();
         return w.PollCycleDone(Reading(kRT40, 1, crOK, nan, crOK, -inf, crOK, inf, 1234567.891), false);
     },
     {"Датчик " + kRT40 + " #1. Углы (X/Y): NAN / -INF",
      "Успешно считано у датчика #1 значения температур (X/Y): INF/1234567<.>89."}},

    // The sensor's own settings.
    {"zero mode read",
     [](const TLineWords& w) {
         // The mode read from the sensor is the last argument; the value of 0 before it plays no
         // part in the line.
         return w.SensorSettingDone(Setting(sskGetZeroMode, crOK, 0, szmRelative), slkNoList, 0);
     },
     {"Датчик " + kSensor12 + " работает в режиме нуля \"Относительный\"."}},
    {"zero mode not read",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskGetZeroMode, crNoAnswer), slkListKept, 0); },
     {"Ошибка чтения режима нуля датчика " + kSensor12 + ". Нет ответа от устройства."}},
    {"zero mode set",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskSetZeroMode, crOK, szmAbsolute), slkNoList, 0); },
     {"Для датчика " + kSensor12 + " установлен режим нуля \"Абсолютный\"."}},
    {"zero mode refused",
     [](const TLineWords& w) {
         // szmRelative is passed in the value's place and the mode is left at szmAbsolute, so the
         // expected "Относительный" proves that a set tells the mode it was asked for.
         return w.SensorSettingDone(Setting(sskSetZeroMode, crCommandFailed, szmRelative), slkNoList, 0);
     },
     {"Ошибка установки для датчика " + kSensor12 +
      " режима нуля \"Относительный\". Команда устройством не выполнена."}},
    {"speed set",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskSetBaudRate, crOK, 38400), slkNoList, 0); },
     {"Для датчика " + kSensor12 + " установлена скорость 38400 бод."}},
    {"speed refused",
     [](const TLineWords& w) {
         // A refused speed is shown as it was asked for, together with the reason, so the line has
         // to take it from the setting's value.
         return w.SensorSettingDone(Setting(sskSetBaudRate, crWrongParameter, 11400), slkNoList, 0);
     },
     {"Ошибка установки для датчика " + kSensor12 + " скорости 11400 бод. Неверное значение параметра."}},
    {"filter set",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskSetFilter, crOK, 25), slkNoList, 0); },
     {"Для датчика " + kSensor12 + " установлена постоянная фильтра 25."}},
    {"filter refused",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskSetFilter, crNoAnswer, 300), slkNoList, 0); },
     {"Ошибка установки для датчика " + kSensor12 + " постоянной фильтра 300. Нет ответа от устройства."}},
    {"settings saved",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskSave, crOK), slkNoList, 0); },
     {"Для датчика " + kSensor12 + " настройки сохранены."}},
    // tarvel-cli's line for a family without the command.
    {"save lacking, as an ordinary failure",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskSave, crNotImplemented), slkNoList, 0); },
     {"Ошибка сохранения настроек датчика " + kSensor12 + ". Команда не реализована."}},
    {"factory settings, with a list of found sensors",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskFactoryReset, crOK), slkListKept, 0); },
     {"Для датчика " + kSensor12 + " восстановлены заводские настройки.",
      "Адрес и скорость датчика могли измениться: датчик убран из списка, выполните поиск датчиков заново."}},
    {"factory settings, without a list",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskFactoryReset, crOK), slkNoList, 0); },
     {"Для датчика " + kSensor12 + " восстановлены заводские настройки.",
      "Адрес и скорость датчика могли измениться: выполните поиск датчиков заново."}},
    {"factory settings refused",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskFactoryReset, crSerialError), slkListKept, 0); },
     {"Ошибка восстановления заводских настроек датчика " + kSensor12 + ". Ошибка при работе с COM-портом."}},
    // The check names the caller's speed, not the setting's value.
    {"sensor answers at the speed asked",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskCheck, crOK, 7), slkListKept, 19200); },
     {"Датчик " + kSensor12 + " отвечает на скорости 19200 бод."}},
    {"sensor silent at the speed asked",
     [](const TLineWords& w) { return w.SensorSettingDone(Setting(sskCheck, crNoAnswer), slkNoList, 2400); },
     {"Датчик " + kSensor12 + " не отвечает на скорости 2400 бод. Нет ответа от устройства."}},

    // The window's line for a family without the command.
    {"lacks the save: saves at once",
     [](const TLineWords& w) { return w.OperationLacking(Setting(sskSave, crNotImplemented)); },
     {"Датчик " + kSensor12 + " сохраняет настройки сразу при их установке."}},
    {"lacks the zero mode (read)",
     [](const TLineWords& w) { return w.OperationLacking(Setting(sskGetZeroMode, crNotImplemented)); },
     {"Датчик " + kSensor12 + " не поддерживает операцию \"режим нуля\"."}},
    {"lacks the zero mode (set)",
     [](const TLineWords& w) { return w.OperationLacking(Setting(sskSetZeroMode, crNotImplemented, 1)); },
     {"Датчик " + kSensor12 + " не поддерживает операцию \"режим нуля\"."}},
    {"lacks the speed change",
     [](const TLineWords& w) { return w.OperationLacking(Setting(sskSetBaudRate, crNotImplemented, 9600)); },
     {"Датчик " + kSensor12 + " не поддерживает операцию \"смена скорости\"."}},
    {"lacks the filter",
     [](const TLineWords& w) { return w.OperationLacking(Setting(sskSetFilter, crNotImplemented, 3)); },
     {"Датчик " + kSensor12 + " не поддерживает операцию \"постоянная фильтра\"."}},
    {"lacks factory settings",
     [](const TLineWords& w) { return w.OperationLacking(Setting(sskFactoryReset, crNotImplemented)); },
     {"Датчик " + kSensor12 + " не поддерживает операцию \"заводские настройки\"."}},
};

TEST(LineWords, EachReportGivesItsLinesWithEitherSeparator) {
    // The whole table is run once for each separator, so a line that printed a fixed point or
    // comma would fail in one of the two passes.
    for (const char* separator : kSeparators) {
        const TLineWords words(separator);
        for (const TCase& c : kCases) {
            std::vector<std::string> expected;
            for (const std::string& line : c.fLines) expected.push_back(WithSeparator(line, separator));
            // The lists are compared whole: a missing line, an extra one or a changed order fails
            // as well as a wrong word.
            EXPECT_EQ(c.fReport(words), expected) << c.fName << ", separator " << separator;
        }
    }
}

TEST(LineWords, TheAnswerCheckLacksNothing) {
    // A check that is not implemented is an ordinary result for SensorSettingDone, so there are no
    // words for lacking it. A caller must sort out sskCheck before asking for this line, or the
    // exception reaches it.
    EXPECT_THROW(TLineWords().OperationLacking(Setting(sskCheck, crNotImplemented)), std::invalid_argument);
}

TEST(LineWords, ALatencyTimerIsWorthALineAboveOneMillisecond) {
    // The limit lies strictly above 1 ms: no timer and a timer of 1 are not slow, 2 is the first
    // that is.
    EXPECT_FALSE(TLineWords::SlowLatencyTimer(Opened("/dev/ttyUSB0", 9600)));
    EXPECT_FALSE(TLineWords::SlowLatencyTimer(Opened("/dev/ttyUSB0", 9600, TLatencyTimer{1, "/sys/x"})));
    EXPECT_TRUE(TLineWords::SlowLatencyTimer(Opened("/dev/ttyUSB0", 9600, TLatencyTimer{2, "/sys/x"})));
}

// The texts of the window's fields and table: the shortest form, the
// temperatures rounded to hundredths (halves to the even neighbour), nothing
// where the result failed.
TEST(LineWords, AReadingsTextsAreEmptyWhereItFailed) {
    // A reading, the unit for its angles and the four texts expected: angle X, angle Y, then the
    // two temperatures. An empty text means that the field is left blank.
    struct TTextCase {
        const char* fName;
        TPollReading fReading;
        bool fArcSeconds;
        TReadingTexts fTexts;  // "<.>" the separator
    };
    // Angles keep their digits (-1.2345) while temperatures are cut to hundredths: 21.125 gives
    // 21.12 and 0.005 gives 0. Trailing zeros and the sign of -0.0 are dropped, and very large or
    // small angles turn to an exponent, as 1E20 and 9.9E-6. The failed readings carry real
    // numbers, such as 0.5 for X, to show that the result decides and not the value.
    const TTextCase cases[] = {
        {"all read, degrees",
         Reading(kRT40, 1, crOK, 0.5, crOK, -1.2345, crOK, 21.125, 24.2424087524414),
         false,
         {"0<.>5", "-1<.>2345", "21<.>12", "24<.>24"}},
        {"all read, seconds of arc",
         Reading(kRT40, 1, crOK, 0.5, crOK, -1.2345, crOK, 21.135, 23.5),
         true,
         {"1800", "-4444<.>2", "21<.>14", "23<.>5"}},
        {"whole numbers have no separator",
         Reading(kZLT, 1, crOK, 0.0, crOK, -0.0, crOK, 1.005, 0.005),
         false,
         {"0", "0", "1", "0"}},
        {"X failed", Reading(kZLT, 1, crNoAnswer, 0.5, crOK, 0.25, crOK, 20, 21), false, {"", "0<.>25", "20", "21"}},
        {"Y and temperatures failed",
         Reading(kZLT, 1, crOK, 0.5, crSerialError, 0.25, crNoAnswer, 20, 21),
         false,
         {"0<.>5", "", "", ""}},
        {"the temperature read threw",
         Reading(kZLT, 1, crOK, 1e20, crOK, 0.0000099, std::nullopt, 20, 21),
         false,
         {"1E20", "9<.>9E-6", "", ""}},
    };
    for (const char* separator : kSeparators) {
        const TLineWords words(separator);
        for (const TTextCase& c : cases) {
            // The flag for seconds of arc changes the angles alone; the temperatures come out the
            // same either way.
            const TReadingTexts texts = words.ReadingTexts(c.fReading, c.fArcSeconds);
            // Whole numbers and blank fields have no mark in them, so they are expected unchanged
            // with both separators.
            const auto expect = [&](const std::string& aExpected) { return WithSeparator(aExpected, separator); };
            // Compared field by field, so that a failure tells which text is wrong and the other
            // three are still checked.
            EXPECT_EQ(texts.fAngleX, expect(c.fTexts.fAngleX)) << c.fName << ", separator " << separator;
            EXPECT_EQ(texts.fAngleY, expect(c.fTexts.fAngleY)) << c.fName << ", separator " << separator;
            EXPECT_EQ(texts.fTemp1, expect(c.fTexts.fTemp1)) << c.fName << ", separator " << separator;
            EXPECT_EQ(texts.fTemp2, expect(c.fTexts.fTemp2)) << c.fName << ", separator " << separator;
        }
    }
}

}  // namespace
