// The simulator's end of the line: the master of a new pseudo-terminal, or
// an existing serial device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace linesim {

class TLinePort {
public:
    // The speed a new pseudo-terminal starts at, so that a client which sets
    // no speed meets sensors at their default.
    static constexpr std::uint32_t kInitialBaudRate = 9600;

    // A new pseudo-terminal; its slave (the client's end) is set raw.
    // Throws std::system_error.
    static TLinePort OpenPseudoTerminal();
    // An existing serial device, set raw; its speed is changed only when
    // aBaudRate is given. Throws std::system_error.
    static TLinePort OpenDevice(const std::string& aPath, std::optional<std::uint32_t> aBaudRate);

    TLinePort(TLinePort&& aOther) noexcept;
    TLinePort& operator=(TLinePort&& aOther) noexcept;
    TLinePort(const TLinePort&) = delete;
    TLinePort& operator=(const TLinePort&) = delete;
    ~TLinePort();

    // Non-blocking descriptor to read requests from and write answers to.
    int Fd() const { return fFd; }
    // The path a client opens: the slave of the pseudo-terminal, or the device.
    const std::string& ClientPath() const { return fClientPath; }
    bool IsPseudoTerminal() const { return fPseudoTerminal; }

    // After the client closed the slave: drops what it left unread there,
    // and lifts an exclusive hold (TIOCEXCL) it left behind. A
    // pseudo-terminal keeps both for the next client, where a closed serial
    // port would not have received the bytes and is free again once its
    // holder has died (a killed client never lifts its hold itself). The
    // kernel lets only a privileged process (CAP_SYS_ADMIN) open the slave
    // past such a hold, so without that privilege the hold stays.
    void AfterClientClosed() const;

private:
    TLinePort(int aFd, std::string aClientPath, bool aPseudoTerminal)
        : fFd(aFd), fClientPath(std::move(aClientPath)), fPseudoTerminal(aPseudoTerminal) {}

    int fFd = -1;
    std::string fClientPath;
    bool fPseudoTerminal = false;
};

// A symbolic link at a chosen path to the client's path, for clients that
// want a fixed name. It replaces a stale link left at that path but never
// anything else, and is removed at destruction if it still points where it
// was made to.
class TClientLink {
public:
    TClientLink(std::string aLinkPath, std::string aTarget);  // throws std::system_error
    TClientLink(const TClientLink&) = delete;
    TClientLink& operator=(const TClientLink&) = delete;
    ~TClientLink();

    const std::string& Path() const { return fLinkPath; }

private:
    std::string fLinkPath;
    std::string fTarget;
};

}  // namespace linesim
