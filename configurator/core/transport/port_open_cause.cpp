#include "port_open_cause.h"

TGroupAccess GroupAccessFrom(bool aGroupMayReadWrite, bool aProcessHasGroup, bool aUserInGroup) {
    if (!aGroupMayReadWrite || aProcessHasGroup) return gaNoHelp;
    return aUserInGroup ? gaLogInAgain : gaJoinHelps;
}
