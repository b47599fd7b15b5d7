/* The radio-stick library, loaded by name (libSTKUSB.so) at run time.
 *
 * The stick is reached over a Unix socket served by the detector simulator
 * ($XDG_RUNTIME_DIR/ovant/stkusb.sock). Messages are MAC messages: a count byte (the number
 * of bytes that follow), a message code and its fields. STKNSend takes such a message;
 * every message from the stick is handed to the receive callback, on the library's own
 * thread, as a buffer of 5 header bytes (byte 0: the message's length from byte 5 on;
 * bytes 1 to 4: 0) followed by the code (byte 5) and its fields, and must be handed back
 * with STKNFree.
 *
 * The first argument of every function is the device number, 2 for the stick.
 *
 * Missing library: run the process with LD_LIBRARY_PATH naming <build>/lib/stkusb-absent,
 * where a library of the same name stands that needs a driver the loader cannot find;
 * loading libSTKUSB.so by name then fails as if it were not installed. */
#ifndef STKUSB_H
#define STKUSB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define STKUSB_EXPORT __attribute__((visibility("default")))
#else
#define STKUSB_EXPORT
#endif

/* Results of STKNConnect. */
#define STKUSB_CONNECTED 1
#define STKUSB_NOT_FOUND 0x3F2

/* Length of the text STKNConnect fills: the stick's address as eight colon-separated
 * hexadecimal bytes, least significant first, NUL-terminated. */
#define STKUSB_TEXT_CHARS 32

typedef void (*STKReceiveCallback)(int32_t value, uint8_t* message);
typedef void (*STKEventCallback)(int32_t value, int32_t event);

typedef int32_t (*STKNSendFn)(int32_t device, uint8_t length, const uint8_t* message);
typedef int32_t (*STKNConnectFn)(int32_t device, int32_t reserved, STKReceiveCallback receive,
                                 STKEventCallback event, char* text, int32_t reserved2);
typedef int32_t (*STKNDisconnectFn)(int32_t device);
typedef int32_t (*STKNResetFn)(int32_t device);
typedef int32_t (*STKNConfigFn)(int32_t device, int32_t option, int32_t value);
typedef int32_t (*STKNFreeFn)(int32_t device, uint8_t* message);
typedef int32_t (*STKPnpEventFn)(int32_t device, int32_t event);
typedef int32_t (*STKPowerEventFn)(int32_t device, int32_t event);

/* Writes one message (length bytes from message[0], the count byte included); returns the
 * number of bytes written, or -1 when the stick is not connected or the message is malformed
 * (its count byte does not match length). */
STKUSB_EXPORT int32_t STKNSend(int32_t device, uint8_t length, const uint8_t* message);

/* Connects to the stick and starts the receive thread. Returns STKUSB_CONNECTED and fills
 * text with the stick's address, or STKUSB_NOT_FOUND when no stick is plugged (the text is
 * then empty). A second connect while connected returns STKUSB_CONNECTED again. */
STKUSB_EXPORT int32_t STKNConnect(int32_t device, int32_t reserved, STKReceiveCallback receive,
                                  STKEventCallback event, char* text, int32_t reserved2);

/* Stops the receive thread (no callback runs after it returns, unless it is called from
 * the callback) and closes the connection; returns 0, or -1 when not connected. */
STKUSB_EXPORT int32_t STKNDisconnect(int32_t device);

/* Resets the stick's radio: no network, no joined nodes. 0, or -1 when not connected. */
STKUSB_EXPORT int32_t STKNReset(int32_t device);

/* Accepted and ignored; 0. */
STKUSB_EXPORT int32_t STKNConfig(int32_t device, int32_t option, int32_t value);
STKUSB_EXPORT int32_t STKPnpEvent(int32_t device, int32_t event);
STKUSB_EXPORT int32_t STKPowerEvent(int32_t device, int32_t event);

/* Hands back a message given to the receive callback; other pointers are ignored. 0, or -1
 * for a pointer the library did not hand out. */
STKUSB_EXPORT int32_t STKNFree(int32_t device, uint8_t* message);

#ifdef __cplusplus
}
#endif

#endif
