# The address-range search worker (TDevicesSearchThread).
