// Stands where the radio-stick library would be and is refused by the loader (linked with
// -z nodlopen), so a process that finds it first sees the library as missing.
extern "C" __attribute__((visibility("default"))) int STKUSBAbsent() {
    return 1;
}
