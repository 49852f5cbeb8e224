# Serial backends and TComPortDeviceTransport.
