/*
 * Runs one exchange in a fixed order: complete the request, carry it, then decode the answer only
 * after crOK. Send is not virtual; subclasses vary the steps by overriding the two hooks it calls.
 */
#include "device_command.h"

TCustomDeviceCommand::~TCustomDeviceCommand() {
    // The request goes first, then the response.
    fRequest.SetCapacity(0);
    fResponse.SetCapacity(0);
}

TCommandResult TCustomDeviceCommand::Send(TCustomDeviceTransport* aTransport) {
    if (aTransport == nullptr) return crInternalError;
    PrepareRequest();
    const TCommandResult result = aTransport->SendCommand(*this);
    if (result != crOK) return result;
    return ParseResponse();
}

void TCustomDeviceCommand::PrepareRequest() {}

TCommandResult TCustomDeviceCommand::ParseResponse() { return crOK; }

TCommandResult TCustomDeviceTransport::SendCommand(TCustomDeviceCommand& /*aCommand*/) { return crNotImplemented; }
