// One exchange with a sensor (a command) and the link that carries it (a transport).
#pragma once

#include <cstdint>

#include "command_result.h"
#include "data_stream.h"

class TCustomDeviceTransport;

// A request to send and a response to fill. Driver libraries subclass it for
// their frame format; the program's transport carries it.
//
// The answer layout (L = unsigned byte at ReceiveLenPos):
//   head  0 ... ReceiveLenPos              ReceiveLenPos + 1 bytes
//   rest  ReceiveLenPos + 1 ... end        L + ReceiveLenRest bytes
//
// The order of the virtual functions is part of the library boundary: never
// reorder them, add new ones at the end.
class TCustomDeviceCommand {
public:
    TCustomDeviceCommand() = default;
    virtual ~TCustomDeviceCommand();
    TCustomDeviceCommand(const TCustomDeviceCommand&) = delete;
    TCustomDeviceCommand& operator=(const TCustomDeviceCommand&) = delete;

    TDataStream& Request() { return fRequest; }
    const TDataStream& Request() const { return fRequest; }
    TDataStream& Response() { return fResponse; }
    const TDataStream& Response() const { return fResponse; }
    std::int32_t ReceiveLenPos() const { return fReceiveLenPos; }
    std::int32_t ReceiveLenRest() const { return fReceiveLenRest; }

    // Prepares the request, lets the transport carry it and, only when the
    // transport read a whole answer, checks and decodes it. A command is sent
    // once: PrepareRequest appends to the request. With no transport the
    // result is crInternalError and nothing is prepared.
    TCommandResult Send(TCustomDeviceTransport* aTransport);

protected:
    // Completes the request just before it is sent. An override runs the
    // inherited one first.
    virtual void PrepareRequest();
    // Checks and decodes the answer after a successful exchange. An override
    // runs the inherited one first and returns any failure at once.
    virtual TCommandResult ParseResponse();

    TDataStream fRequest;
    TDataStream fResponse;
    std::int32_t fReceiveLenPos = 0;
    std::int32_t fReceiveLenRest = 0;
};

// The link that carries commands to the sensor line.
class TCustomDeviceTransport {
public:
    virtual ~TCustomDeviceTransport() = default;

    // Carries one command: writes Request (Size bytes from Memory), reads the
    // answer into Response and sizes it to the answer. The base carries
    // nothing and answers crNotImplemented.
    virtual TCommandResult SendCommand(TCustomDeviceCommand& aCommand);

protected:
    // Kept for the shape of the model; nothing sets or reads it.
    TCustomDeviceCommand* fCurrentCommand = nullptr;
};
