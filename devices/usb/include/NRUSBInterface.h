/* The USB interface library of the detectors.
 *
 * A device is a Unix stream socket in the folder named by NRUSB_DIR (by default
 * $XDG_RUNTIME_DIR/ovant/nrusb); the detector simulator plugs a device by creating its
 * socket and unplugs it by removing it. Detector packets travel over the socket unchanged.
 *
 * Paths are wide strings: wchar_t is 32 bits on Linux, one code point per character, and
 * the path is the socket's file name in UTF-8 widened. A path keeps its value while the
 * device stays plugged and can be opened again after a close.
 *
 * The caller's event is a file descriptor that is readable while the event is set
 * (platform::Event::pollFd()); -1 means no event. The library never resets it. */
#ifndef NRUSB_INTERFACE_H
#define NRUSB_INTERFACE_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define NRUSB_EXPORT __attribute__((visibility("default")))
#else
#define NRUSB_EXPORT
#endif

/* Callers pass 8 slots of 256 wide characters. */
#define NRUSB_MAX_DEVICES 8
#define NRUSB_PATH_CHARS 256

typedef void* NRUSB_HANDLE;
/* The invalid handle: all bits set. */
#define NRUSB_INVALID_HANDLE ((NRUSB_HANDLE)(intptr_t)-1)

/* Writes the paths of the plugged devices, NUL-terminated, in name order, into slots 0 to
 * count-1 and returns count (at most 8). A path that does not fit a slot is left out. A device
 * folder that does not exist holds no device; one that cannot be read (no descriptor or memory
 * left, no access) gives -1 with errno telling why. */
NRUSB_EXPORT int NRUSBEnumerateDevice(wchar_t devicePaths[][NRUSB_PATH_CHARS]);

/* Opens the device; NRUSB_INVALID_HANDLE when it is not plugged or cannot be opened, with errno
 * telling why (ENOENT or ECONNREFUSED when it is not plugged, EMFILE when no descriptor is
 * left). */
NRUSB_EXPORT NRUSB_HANDLE NRUSBOpenDevice(const wchar_t* devicePath);

/* Reads up to size bytes. Blocks until data arrives, the event is set or the handle is
 * closed; returns the number of bytes read, 0 when nothing was read (event set, handle
 * closed, device unplugged, bad handle). An unplugged device blocks until the event is set,
 * so a read loop does not spin. */
NRUSB_EXPORT uint16_t NRUSBReadData(NRUSB_HANDLE handle, uint8_t* buffer, uint16_t size,
                                    int eventFd);

/* Writes the bytes whole; returns the number written: length, or fewer when the device
 * went away or the event was set while the write was blocked. */
NRUSB_EXPORT uint16_t NRUSBWriteData(NRUSB_HANDLE handle, const uint8_t* bytes, uint16_t length,
                                     int eventFd);

/* Closes the handle; a read blocked on it returns 0. A handle that is not open is ignored. */
NRUSB_EXPORT void NRUSBCloseDevice(NRUSB_HANDLE handle);

/* Arrival and removal of devices, watched with inotify on the device folder (which is
 * created when missing). The callback runs on the library's own thread with arrived 1 or 0
 * and the device path. No callback runs after NRUSBUnregisterDeviceNotification returns;
 * unregistering from inside the callback is allowed. NULL when the folder cannot be
 * watched, errno telling why (EMFILE, ENOMEM, EAGAIN: no thread could be started). */
typedef void (*NRUSBDeviceChangeCallback)(int arrived, const wchar_t* devicePath, void* context);
typedef struct NRUSBNotification NRUSBNotification;

NRUSB_EXPORT NRUSBNotification* NRUSBRegisterDeviceNotification(NRUSBDeviceChangeCallback callback,
                                                                void* context);
NRUSB_EXPORT void NRUSBUnregisterDeviceNotification(NRUSBNotification* notification);

#ifdef __cplusplus
}
#endif

#endif
