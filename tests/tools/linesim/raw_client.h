// A bare client of the simulated line: opens the pseudo-terminal's slave,
// sets it raw at a speed, writes request bytes and reads what comes back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "line_speed.h"

namespace linesim::test {

using namespace std::chrono_literals;
using TBytes = std::vector<std::uint8_t>;
using TClock = std::chrono::steady_clock;

// "Must arrive" waits are generous (the machine is shared); "must not
// arrive" waits are short.
inline constexpr auto kArrive = 3000ms;
inline constexpr auto kSilence = 250ms;

class TRawClient {
public:
    explicit TRawClient(const std::string& aPath, std::uint32_t aBaudRate = 9600) {
        fFd = ::open(aPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fFd < 0) throw std::runtime_error("cannot open " + aPath);
        termios settings{};
        ::tcgetattr(fFd, &settings);
        ::cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fFd, TCSANOW, &settings);
        SetSpeed(aBaudRate);
    }
    ~TRawClient() { ::close(fFd); }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    void SetSpeed(std::uint32_t aBaudRate) {
        if (!SetLineSpeed(fFd, aBaudRate)) throw std::runtime_error("cannot set the speed");
    }

    void Write(const TBytes& aBytes) {
        if (::write(fFd, aBytes.data(), aBytes.size()) != static_cast<ssize_t>(aBytes.size())) {
            throw std::runtime_error("short write");
        }
    }

    // Reads until aCount bytes have come or aTimeout has passed.
    TBytes Read(std::size_t aCount, std::chrono::milliseconds aTimeout = kArrive) {
        TBytes bytes;
        const auto deadline = TClock::now() + aTimeout;
        while (bytes.size() < aCount && WaitReadable(deadline)) ReadSome(bytes, aCount - bytes.size());
        return bytes;
    }

    // Reads everything that comes until nothing more has come for aQuiet.
    TBytes ReadUntilQuiet(std::chrono::milliseconds aQuiet = kSilence) {
        TBytes bytes;
        while (WaitReadable(TClock::now() + aQuiet)) ReadSome(bytes, 256);
        return bytes;
    }

    // Reads aCount bytes, noting when each arrived.
    std::vector<TClock::time_point> ReadTimed(std::size_t aCount, TBytes& aBytes) {
        std::vector<TClock::time_point> times;
        const auto deadline = TClock::now() + kArrive;
        while (aBytes.size() < aCount && WaitReadable(deadline)) {
            const std::size_t before = aBytes.size();
            ReadSome(aBytes, aCount - aBytes.size());
            times.insert(times.end(), aBytes.size() - before, TClock::now());
        }
        return times;
    }

    TBytes Exchange(const TBytes& aRequest, std::size_t aAnswerSize) {
        Write(aRequest);
        return Read(aAnswerSize);
    }

    int Fd() const { return fFd; }

private:
    bool WaitReadable(TClock::time_point aDeadline) const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - TClock::now());
        if (left.count() <= 0) return false;
        pollfd fd{fFd, POLLIN, 0};
        return ::poll(&fd, 1, static_cast<int>(left.count())) > 0 && (fd.revents & POLLIN);
    }

    void ReadSome(TBytes& aBytes, std::size_t aMax) const {
        std::uint8_t buffer[256];
        const ssize_t size = ::read(fFd, buffer, std::min(aMax, sizeof buffer));
        if (size > 0) aBytes.insert(aBytes.end(), buffer, buffer + size);
    }

    int fFd = -1;
};

}  // namespace linesim::test
