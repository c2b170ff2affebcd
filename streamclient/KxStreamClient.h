/*
 * KxStreamClient.h - the stream-client library that plays a camera's live stream
 * into a window and hands raw and decoded frames to callbacks.
 *
 * This build of the library is the project's own stand-in: it makes no network
 * connection. A stream records its URL and, while it plays, a thread of its own
 * delivers a synthetic raw packet and a synthetic decoded picture to every video
 * output attached to it, every KXSC_FRAME_INTERVAL_MS milliseconds.
 *
 * Guarantees the SDK relies on:
 * - Callbacks of a stream (status, raw data, decoded data) run only on that
 *   stream's own delivery thread, one at a time.
 * - KxStreamClient_StopPlay and KxStreamClient_DeleteHandle return only when no
 *   callback of that stream runs or will run; KxVideoOutputHandle_DetachPlay and
 *   KxVideoOutputHandle_Delete likewise for the output's callbacks. Called from a
 *   callback of the same stream, StopPlay and DeleteHandle refuse (-1), since the
 *   thread cannot wait for itself; DetachPlay and Delete of an output work there.
 * - Handles are checked: a call with a handle that is not live returns -1 and
 *   counts as misuse (see the test calls below) instead of touching freed memory.
 *
 * Functions return 0 for success and -1 for failure unless stated otherwise.
 */
#ifndef KX_STREAM_CLIENT_H
#define KX_STREAM_CLIENT_H

#if defined(_WIN32)
#  if defined(KXSC_BUILDING)
#    define KXSC_API __declspec(dllexport)
#  else
#    define KXSC_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define KXSC_API __attribute__((visibility("default")))
#else
#  define KXSC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KxStreamClientStream* KXSC_STREAM;  /* a stream (one URL) */
typedef struct KxVideoOutput* KXSC_OUTPUT;         /* a video output (one window) */

#define KXSC_FRAME_INTERVAL_MS 2

/* Stream states passed to the status callback. */
#define KXSC_STATUS_PLAYING 1
#define KXSC_STATUS_STOPPED 2

/* Raw packet types. */
#define KXSC_FRAME_VIDEO_KEY 1
#define KXSC_FRAME_VIDEO 2

/* Synthetic decoded picture: KXSC_PICTURE_WIDTH x KXSC_PICTURE_HEIGHT pixels of
 * 3 bytes (blue, green, red), rows top to bottom. */
#define KXSC_PICTURE_WIDTH 16
#define KXSC_PICTURE_HEIGHT 8

/* Stream state changes: the stream, its new state, a detail code, a text, user. */
typedef void (*KxStreamStatusProc)(KXSC_STREAM stream, int status, int detail,
                                   const char* text, void* user);
/* Raw data: the output, its stream, the bytes, their length, the packet type, the
 * time stamp in milliseconds since play started, the packet's sequence number, user. */
typedef void (*KxRealDataProc)(KXSC_OUTPUT output, KXSC_STREAM stream, const unsigned char* data,
                               unsigned int length, int type, unsigned int timestamp,
                               unsigned int sequence, void* user);
/* A decoded picture: the output, the pixels, width, height, user. */
typedef void (*KxDecodeDataProc)(KXSC_OUTPUT output, const unsigned char* picture, int width,
                                 int height, void* user);

KXSC_API int KxStreamClient_Setup(void);
KXSC_API int KxStreamClient_Cleanup(void);

/* A new stream, or 0. mode 1: video only (the only mode there is). */
KXSC_API KXSC_STREAM KxStreamClient_CreateHandle(KxStreamStatusProc status, void* user, int mode);
KXSC_API int KxStreamClient_SetURL(KXSC_STREAM stream, const char* url);
/* Starts delivery; -1 without a URL. flags: 0. Playing again is allowed. */
KXSC_API int KxStreamClient_StartPlay(KXSC_STREAM stream, int flags);
/* Attaches an output (not attached elsewhere) to the stream. flags: 0. */
KXSC_API int KxStreamClient_AddVideoOutputHandle(KXSC_STREAM stream, KXSC_OUTPUT output, int flags);
/* Stops delivery (a stream that does not play is left as it is). flags: 0. */
KXSC_API int KxStreamClient_StopPlay(KXSC_STREAM stream, int flags);
/* Stops the stream, detaches its outputs and frees it. */
KXSC_API int KxStreamClient_DeleteHandle(KXSC_STREAM stream);

/* A new output drawing into window (any value, never drawn into here), or 0. */
KXSC_API KXSC_OUTPUT KxVideoOutputHandle_Create(void* window);
KXSC_API int KxVideoOutputHandle_SetPlayCacheLen(KXSC_OUTPUT output, int frames);
/* Stores the callback and its user value together; a null callback stops delivery. */
KXSC_API int KxVideoOutputHandle_SetRealDataCallBack(KXSC_OUTPUT output, KxRealDataProc proc,
                                                     void* user);
KXSC_API int KxVideoOutputHandle_SetDecodeDataCallBack(KXSC_OUTPUT output, KxDecodeDataProc proc,
                                                       void* user);
/* Detaches the output from its stream (an output not attached is left as it is). */
KXSC_API int KxVideoOutputHandle_DetachPlay(KXSC_OUTPUT output);
/* Detaches the output and frees it. */
KXSC_API int KxVideoOutputHandle_Delete(KXSC_OUTPUT output);

/* ---- Test calls (this stand-in only) ------------------------------------- */

typedef struct KxStreamClientTestCounters {
  unsigned long setup_calls;
  unsigned long cleanup_calls;
  unsigned long streams_created;
  unsigned long streams_live;      /* created and not yet deleted */
  unsigned long streams_playing;
  unsigned long outputs_created;
  unsigned long outputs_live;
  unsigned long raw_packets;       /* raw-data callbacks made */
  unsigned long decoded_pictures;  /* decoded-data callbacks made */
  unsigned long misuse;            /* calls with dead handles or in a wrong state */
} KxStreamClientTestCounters;

KXSC_API void KxStreamClientTest_GetCounters(KxStreamClientTestCounters* counters);

#define KXSC_TEST_FAIL_STREAM 1  /* the next KxStreamClient_CreateHandle returns 0 */
#define KXSC_TEST_FAIL_OUTPUT 2  /* the next KxVideoOutputHandle_Create returns 0 */
KXSC_API void KxStreamClientTest_FailNextCreate(int which);

/* Copies the URL most recently set on any stream into buffer (NUL-terminated,
 * cut to size - 1 bytes); returns its full length. */
KXSC_API int KxStreamClientTest_GetLastURL(char* buffer, int size);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KX_STREAM_CLIENT_H */
