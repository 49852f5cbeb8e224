// Windows shows neither who holds a COM port nor a device group: the cause
// line goes without them.
#include "port_open_cause.h"

std::vector<TPortHolder> FindPortHolders(const std::string&, const std::string&) { return {}; }

TPortOpenFacts LookIntoPortOpenError(const std::string&, const TPortOpenError&, const std::string&) { return {}; }
