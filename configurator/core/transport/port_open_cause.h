// What the system can tell about a port that did not open, beyond the open's
// error: who holds the port, whether joining the device's group would help.
// The log's words for it are in port_open_words.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com_port_transport.h"

// A program that has the port's device open.
struct TPortHolder {
    std::int32_t fPid = 0;
    std::string fProgram;  // its name as /proc/<pid>/comm gives it

    bool operator==(const TPortHolder&) const = default;
};

// What joining the device's group would do for the user of this program.
enum TGroupAccess : std::uint8_t {
    gaUnknown = 0,  // not known: no group named, the device gone, Windows
    gaJoinHelps,    // the group may read and write the device, and the user is not in it
    gaLogInAgain,   // the user is in the group, but this program started before that
    gaNoHelp,       // the group may not read and write the device, or this program
                    // has the group already and is refused all the same
};

// What the system tells about a failed open, beyond TPortOpenError.
struct TPortOpenFacts {
    std::vector<TPortHolder> fHolders;      // pocBusy: who holds the device, by PID
    TGroupAccess fGroupAccess = gaUnknown;  // pocNoPermission
};

inline constexpr const char* kProcDir = "/proc";

// Looks into aError of opening aPortName (the transport's PortName): the
// holders of a busy device from aProcDir (/proc when empty), and what the
// device's group would do for a refused one. Nothing on Windows, which
// shows neither.
TPortOpenFacts LookIntoPortOpenError(const std::string& aPortName, const TPortOpenError& aError,
                                     const std::string& aProcDir = {});

// The processes that have the character device aDevicePath open: each
// aProcDir/<pid> with a link in its fd folder to a device of the same
// number (st_rdev), once, by PID. Processes whose fd folder may not be read
// (another user's, unless root) are not seen. Empty on Windows.
std::vector<TPortHolder> FindPortHolders(const std::string& aDevicePath, const std::string& aProcDir);

// What joining the group does, from whether the group may read and write the
// device, whether this process has the group, and whether the user's
// account lists it.
TGroupAccess GroupAccessFrom(bool aGroupMayReadWrite, bool aProcessHasGroup, bool aUserInGroup);
