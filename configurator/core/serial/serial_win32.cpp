// Windows serial backend: the COM port driver keeps the line settings and
// the timeouts itself; reads and writes are synchronous.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>

#include "serial_port.h"

namespace {

constexpr std::int32_t kLastPortNumber = 255;

// The one place where GetLastError values become backend errors.
TSerialError ErrorFromWin32(DWORD aError) {
    switch (aError) {
    case ERROR_SUCCESS: return TSerialError::seNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST: return TSerialError::seNotFound;
    case ERROR_ACCESS_DENIED:  // what a port open elsewhere answers
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return TSerialError::seBusy;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return TSerialError::seNotSerial;
    case ERROR_INVALID_PARAMETER: return TSerialError::seSettingsRefused;
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_BAD_COMMAND: return TSerialError::seIo;
    case ERROR_INVALID_HANDLE: return TSerialError::seNotOpen;
    default: return TSerialError::seOther;
    }
}

TSerialError LastError() { return ErrorFromWin32(::GetLastError()); }

// The system's words for aError, in UTF-8, without the trailing line break.
std::string SystemText(DWORD aError) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, aError, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text != nullptr) {
        const int wide = static_cast<int>(length);
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            result.resize(static_cast<std::size_t>(size));
            ::WideCharToMultiByte(CP_UTF8, 0, text, wide, result.data(), size, nullptr, nullptr);
        }
    }
    if (text != nullptr) ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

// Why an open failed with aError. Windows has no groups to name: a port
// that another program holds answers "access denied", which is busy here.
TSerialOpenFailure OpenFailureFromWin32(DWORD aError, TSerialError aFallback) {
    TSerialOpenFailure failure;
    failure.fError = aError == ERROR_SUCCESS ? aFallback : ErrorFromWin32(aError);
    failure.fSystemCode = static_cast<std::int32_t>(aError);
    if (aError != ERROR_SUCCESS) failure.fSystemText = SystemText(aError);
    return failure;
}

HANDLE AsHandle(std::intptr_t aHandle) { return reinterpret_cast<HANDLE>(aHandle); }

// "COM3" -> 3; anything else -> 0.
std::int32_t ComNumber(const std::string& aName) {
    if (aName.size() < 4 || aName.size() > 12) return 0;
    for (std::size_t i = 0; i < 3; ++i)
        if ((aName[i] | 0x20) != "com"[i]) return 0;
    if (aName[3] == '0') return 0;
    std::int64_t number = 0;
    for (std::size_t i = 3; i < aName.size(); ++i) {
        if (aName[i] < '0' || aName[i] > '9') return 0;
        number = number * 10 + (aName[i] - '0');
    }
    return number <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(number) : 0;
}

// The device path "\\.\COMn" (also reaches COM10 and above); names are UTF-8.
std::wstring DevicePath(const std::string& aName) {
    std::wstring path = L"\\\\.\\";
    const int size = static_cast<int>(aName.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, aName.data(), size, nullptr, 0);
    if (wide <= 0) return path;
    const std::size_t prefix = path.size();
    path.resize(prefix + static_cast<std::size_t>(wide));
    ::MultiByteToWideChar(CP_UTF8, 0, aName.data(), size, path.data() + prefix, wide);
    return path;
}

// Read and write access, no sharing, the existing device only, no
// overlapped I/O.
HANDLE OpenDevice(const std::string& aName) {
    return ::CreateFileW(DevicePath(aName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
}

COMMTIMEOUTS ToCommTimeouts(const TSerialTimeouts& aTimeouts) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = aTimeouts.fReadIntervalMs;
    timeouts.ReadTotalTimeoutMultiplier = aTimeouts.fReadTotalMultiplierMs;
    timeouts.ReadTotalTimeoutConstant = aTimeouts.fReadTotalConstantMs;
    timeouts.WriteTotalTimeoutMultiplier = aTimeouts.fWriteTotalMultiplierMs;
    timeouts.WriteTotalTimeoutConstant = aTimeouts.fWriteTotalConstantMs;
    return timeouts;
}

// Speed, 8N1, and the flag word exactly 1: binary transfer only; parity
// checking, CTS/DSR flow control, DTR and RTS control, DSR sensitivity,
// continue-on-XOFF, XON/XOFF, error-character replacement, null stripping
// and abort-on-error all off. The rest of the block stays as the port had it.
// Then the speed is read back, as the POSIX backend does: a driver may take a
// speed it cannot do without an error and run at another (Wine sets a
// pseudo-terminal asked for 11400 bit/s to 38400), where no sensor would
// hear us. That is a refused speed, with no system error to tell.
bool ApplyLineSettings(HANDLE aPort, std::uint32_t aBaudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(aPort, &dcb)) return false;
    dcb.BaudRate = aBaudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.fDummy2 = 0;
    if (!::SetCommState(aPort, &dcb)) return false;
    DCB actual{};
    actual.DCBlength = sizeof actual;
    if (!::GetCommState(aPort, &actual)) return false;
    if (!SerialSpeedMatches(aBaudRate, actual.BaudRate)) {
        ::SetLastError(ERROR_SUCCESS);
        return false;
    }
    return true;
}

}  // namespace

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::IsOpen() const { return AsHandle(fHandle) != INVALID_HANDLE_VALUE; }

TSerialError TSerialPort::Open(const std::string& aName, std::uint32_t aBaudRate, const TSerialTimeouts& aTimeouts) {
    fOpenFailure = {};
    if (IsOpen()) {
        fOpenFailure.fError = TSerialError::seBusy;
        return fOpenFailure.fError;
    }
    const HANDLE port = OpenDevice(aName);
    if (port == INVALID_HANDLE_VALUE) {
        fOpenFailure = OpenFailureFromWin32(::GetLastError(), TSerialError::seOther);
        return fOpenFailure.fError;
    }
    COMMTIMEOUTS timeouts = ToCommTimeouts(aTimeouts);
    if (!ApplyLineSettings(port, aBaudRate) || !::SetCommTimeouts(port, &timeouts)) {
        // A driver that refuses the block without saying why refused the settings.
        fOpenFailure = OpenFailureFromWin32(::GetLastError(), TSerialError::seSettingsRefused);
        ::CloseHandle(port);
        return fOpenFailure.fError;
    }
    fHandle = reinterpret_cast<std::intptr_t>(port);
    return TSerialError::seNone;
}

void TSerialPort::Close() {
    if (!IsOpen()) return;
    const HANDLE port = AsHandle(fHandle);
    fHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    ::CloseHandle(port);
}

TSerialError TSerialPort::GetTimeouts(TSerialTimeouts& aTimeouts) const {
    if (!IsOpen()) return TSerialError::seNotOpen;
    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(AsHandle(fHandle), &timeouts)) return LastError();
    aTimeouts.fReadIntervalMs = timeouts.ReadIntervalTimeout;
    aTimeouts.fReadTotalMultiplierMs = timeouts.ReadTotalTimeoutMultiplier;
    aTimeouts.fReadTotalConstantMs = timeouts.ReadTotalTimeoutConstant;
    aTimeouts.fWriteTotalMultiplierMs = timeouts.WriteTotalTimeoutMultiplier;
    aTimeouts.fWriteTotalConstantMs = timeouts.WriteTotalTimeoutConstant;
    return TSerialError::seNone;
}

TSerialError TSerialPort::SetTimeouts(const TSerialTimeouts& aTimeouts) {
    if (!IsOpen()) return TSerialError::seNotOpen;
    COMMTIMEOUTS timeouts = ToCommTimeouts(aTimeouts);
    if (!::SetCommTimeouts(AsHandle(fHandle), &timeouts)) return LastError();
    return TSerialError::seNone;
}

TSerialError TSerialPort::Write(const std::uint8_t* aData, std::size_t aCount, std::size_t& aWritten) {
    aWritten = 0;
    if (!IsOpen()) return TSerialError::seNotOpen;
    DWORD written = 0;
    // A request is a few dozen bytes; one call carries it.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(aCount, MAXDWORD));
    const BOOL ok = ::WriteFile(AsHandle(fHandle), aData, count, &written, nullptr);
    aWritten = written;
    return ok ? TSerialError::seNone : LastError();
}

TSerialError TSerialPort::Read(std::uint8_t* aData, std::size_t aCount, std::size_t& aRead) {
    aRead = 0;
    if (!IsOpen()) return TSerialError::seNotOpen;
    DWORD read = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(aCount, MAXDWORD));
    const BOOL ok = ::ReadFile(AsHandle(fHandle), aData, count, &read, nullptr);
    aRead = read;
    return ok ? TSerialError::seNone : LastError();
}

TSerialError TSerialPort::DiscardInput() {
    if (!IsOpen()) return TSerialError::seNotOpen;
    return ::PurgeComm(AsHandle(fHandle), PURGE_RXCLEAR) ? TSerialError::seNone : LastError();
}

// Windows drivers keep their latency in settings of their own (FTDI: the
// port's advanced properties); there is nothing to ask for per open.
void TSerialPort::RequestLowLatency() {}

bool ReadSerialLatencyTimer(const std::string&, const std::string&, std::int32_t&, std::string&) { return false; }

std::string CanonicalSerialPortName(const std::string& aName) {
    std::string name = aName;
    if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
    const std::int32_t number = ComNumber(name);
    return number > 0 ? SerialPortNameFromNumber(number) : name;
}

std::string SerialPortNameFromNumber(std::int32_t aNumber) { return "COM" + std::to_string(aNumber); }

std::int32_t SerialPortNumberFromName(const std::string& aName) { return ComNumber(aName); }

std::string SerialPortLastingName(const std::string&) { return {}; }

std::vector<TSerialPortInfo> ListOpenableSerialPortInfos(const TSerialPortDirs&) {
    std::vector<TSerialPortInfo> infos;
    for (const std::string& port : ListOpenableSerialPorts()) infos.push_back({port, {}, {}, {}, {}});
    return infos;
}

std::vector<std::string> ListOpenableSerialPorts() {
    std::vector<std::string> ports;
    for (std::int32_t n = 1; n <= kLastPortNumber; ++n) {
        const std::string name = SerialPortNameFromNumber(n);
        const HANDLE port = OpenDevice(name);
        if (port == INVALID_HANDLE_VALUE) continue;
        ::CloseHandle(port);
        ports.push_back(name);
    }
    return ports;
}
