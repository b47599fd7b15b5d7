// Stands where the radio-stick library would be. It needs a driver library that is nowhere
// on the search path, so a process that finds it first sees libSTKUSB.so as missing.
extern "C" __attribute__((visibility("default"))) int STKUSBAbsent() {
    return 1;
}
