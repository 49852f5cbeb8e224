/*
 * Plays the device's end of a serial line for the transport tests. TPty opens the pair and sets it
 * raw; a peer's thread then reads requests from the master through ReadExactly and answers through
 * TPty::Write. TScriptedPeer serves one request and plays its steps, while TEchoPeer loops until
 * it is stopped. Both keep a reference to the TPty and join their thread on destruction, so the
 * TPty must outlive them.
 */
#include "pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr int kRequestWaitMs = 5000;  // "must arrive": generous under load

void Fail(const char* aWhat) { throw std::runtime_error(aWhat); }

}  // namespace

// The deadline is set once, so bytes that trickle in do not extend it. Bytes read before a false
// stay in aData and are gone from the line.
bool ReadExactly(int aFd, std::uint8_t* aData, std::size_t aCount, int aTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    std::size_t got = 0;
    while (got < aCount) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than 1 ms left already counts as a timeout.
        if (left.count() <= 0) return false;
        pollfd pfd{aFd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(aFd, aData + got, aCount - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

TPty::TPty() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave cannot be opened until the master has been granted and unlocked.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) Fail("posix_openpt");
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) Fail("ptsname_r");
    fMaster = master;
    fSlavePath = name;
    fSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fSlave < 0) Fail("open slave");
    // Without raw mode the terminal would echo bytes, translate some and hold input back until a
    // line ends.
    termios tio{};
    ::tcgetattr(fSlave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fSlave, TCSANOW, &tio);
}

TPty::~TPty() {
    HangUp();
    if (fSlave >= 0) ::close(fSlave);
}

void TPty::HangUp() {
    // The exchange lets just one caller get the descriptor, so a scripted hang-up followed by the
    // destructor closes it once.
    const int master = fMaster.exchange(-1);
    if (master >= 0) ::close(master);
}

std::vector<std::uint8_t> TPty::Pending() const {
    std::vector<std::uint8_t> bytes;
    for (;;) {
        pollfd pfd{fMaster, POLLIN, 0};
        // After a hang-up the descriptor is -1, which poll skips, so the result is empty.
        if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) return bytes;
        std::uint8_t chunk[256];
        const ssize_t n = ::read(fMaster, chunk, sizeof chunk);
        if (n <= 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

void TPty::Write(const std::vector<std::uint8_t>& aBytes) const {
    std::size_t done = 0;
    while (done < aBytes.size()) {
        const ssize_t n = ::write(fMaster, aBytes.data() + done, aBytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("write master");
        done += static_cast<std::size_t>(n);
    }
}

TScriptedPeer::TScriptedPeer(TPty& aPty, std::size_t aRequestSize, std::vector<TStep> aSteps)
    : fPty(aPty), fRequestFuture(fRequestArrived.get_future().share()) {
    // Started in the body, when every member the thread uses has been constructed.
    fThread = std::thread(&TScriptedPeer::Run, this, aRequestSize, std::move(aSteps));
}

TScriptedPeer::~TScriptedPeer() {
    if (fThread.joinable()) fThread.join();
}

bool TScriptedPeer::WaitRequest(int aTimeoutMs) {
    return fRequestFuture.wait_for(std::chrono::milliseconds(aTimeoutMs)) == std::future_status::ready;
}

std::vector<std::uint8_t> TScriptedPeer::Finish() {
    if (fThread.joinable()) fThread.join();
    // Read only after the join, so the thread is no longer writing it.
    return fRequest;
}

void TScriptedPeer::Run(std::size_t aRequestSize, std::vector<TStep> aSteps) {
    fRequest.resize(aRequestSize);
    const bool arrived = ReadExactly(fPty.Master(), fRequest.data(), aRequestSize, kRequestWaitMs);
    if (!arrived) {
        // The promise stays unset here, so WaitRequest runs into its timeout.
        fRequest.clear();  // the test sees that no request came
        return;
    }
    fRequestArrived.set_value();
    // Each step waits from the previous one; sleep_until keeps the
    // schedule even when a write is late.
    auto at = std::chrono::steady_clock::now();
    for (const TStep& step : aSteps) {
        at += std::chrono::milliseconds(step.fAfterMs);
        std::this_thread::sleep_until(at);
        // A hang-up ends the script: this step's bytes and any later steps are not sent.
        if (step.fHangUp) {
            fPty.HangUp();
            return;
        }
        fPty.Write(step.fBytes);
    }
}

TEchoPeer::TEchoPeer(TPty& aPty, std::size_t aRequestSize, std::vector<std::uint8_t> aAnswer) : fPty(aPty) {
    fThread = std::thread([this, aRequestSize, answer = std::move(aAnswer)] {
        std::vector<std::uint8_t> request(aRequestSize);
        while (!fStop) {
            // The 50 ms limit bounds how long Stop waits for an idle thread to see the flag.
            if (!ReadExactly(fPty.Master(), request.data(), aRequestSize, 50)) continue;
            fPty.Write(answer);
            ++fServed;
        }
    });
}

TEchoPeer::~TEchoPeer() { Stop(); }

void TEchoPeer::Stop() {
    fStop = true;
    // The joinable check lets the destructor call Stop again after a test has.
    if (fThread.joinable()) fThread.join();
}
