/*
 * kxBaylineSdk.h - public C interface of the parking-space guidance camera SDK
 * (libkxBaylineSdk.so on Linux, kxBaylineSdk.dll on Windows).
 *
 * The header declares the records, constants and callback types that cross the
 * exported interface and the 113 exported KxBLN_Sdk_ functions. It is plain C
 * (C99 or later, or C++), needs only <stdint.h> and <stddef.h>, and does not
 * include any platform header.
 *
 * Results
 *   Functions return int 0 for success and -1 for failure unless their comment
 *   says otherwise. KxBLN_Sdk_Open returns a login handle (non-zero) or 0;
 *   KxBLN_Sdk_StartRealPlay returns a play handle or 0. There is no error store:
 *   KxBLN_Sdk_GetLastError always answers -1.
 *
 * Records and texts
 *   Records are plain structures with natural alignment and no packing. The
 *   caller owns every record and buffer it passes; the SDK never keeps a pointer
 *   to them after the call returns. Get functions write only the fields the
 *   camera's reply holds and never clear the caller's record first, so pass
 *   zeroed records and buffers.
 *   Texts live in fixed char arrays and are NUL-terminated. Names and other
 *   human texts are GB2312; addresses and identifiers are ASCII (IPv4 addresses
 *   as dotted texts such as "192.168.1.100").
 *
 * Images
 *   The image pointers that KxBLN_Sdk_GetPlateResult writes point into buffers
 *   owned by the handle's session; they stay valid until the next
 *   KxBLN_Sdk_GetPlateResult on the same handle (which overwrites them) or until
 *   the handle is closed or the library cleaned up; two such calls on one
 *   handle at the same time overwrite each other's images. The image pointers
 *   handed to a KX_PLATE_RESULT_CALLBACK are valid only while the callback
 *   runs.
 *
 * Threads and blocking
 *   Every function may be called from several threads at the same time, on the
 *   same handle or on different ones, with two exceptions: KxBLN_Sdk_SetUp and
 *   KxBLN_Sdk_CleanUp are called once each, from one thread, while no other SDK
 *   call runs. A handle closed by one thread stays usable by a call already
 *   running on another thread until that call returns.
 *   Functions that talk to a camera run on the caller's thread and block for
 *   their HTTP exchanges: each exchange is limited to 5000 ms; when the camera
 *   reports an expired login the session logs in again once and repeats the
 *   request once, which adds to that. Opening a handle tries the JSON login
 *   (4000 ms) and then the form login (5000 ms).
 *   Callbacks run on SDK or library threads as stated at each callback type; a
 *   callback must not call the function that stops the thread it runs on.
 *   No C++ exception ever leaves an exported function.
 */
#ifndef KX_BAYLINE_SDK_H
#define KX_BAYLINE_SDK_H

#include <stddef.h>
#include <stdint.h>

/* ------------------------------------------------------------------------ */
/* Export and calling-convention macros                                      */
/* ------------------------------------------------------------------------ */

/*
 * KXSDK_API marks the exported functions: dllexport while the DLL itself is
 * built (KXSDK_BUILDING defined), dllimport for Windows users, default
 * visibility elsewhere. Define KXSDK_STATIC when linking the SDK's code
 * statically on Windows.
 */
#if defined(_WIN32)
#  if defined(KXSDK_STATIC)
#    define KXSDK_API
#  elif defined(KXSDK_BUILDING)
#    define KXSDK_API __declspec(dllexport)
#  else
#    define KXSDK_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define KXSDK_API __attribute__((visibility("default")))
#else
#  define KXSDK_API
#endif

/*
 * KXSDK_CALL is the calling convention of the two NTP functions, which the
 * Windows DLL exports as __stdcall (_KxBLN_Sdk_GetNtpServer@8 and
 * _KxBLN_Sdk_SetNtpServer@8). Every other function uses the platform's default
 * C calling convention.
 */
#if defined(_WIN32)
#  define KXSDK_CALL __stdcall
#else
#  define KXSDK_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Handles and window type                                                   */
/* ------------------------------------------------------------------------ */

/*
 * A login handle is an int, non-zero when valid (KxBLN_Sdk_Open). A play handle
 * (KxBLN_Sdk_StartRealPlay) is an int of the same kind. A window is passed as
 * an opaque pointer (a HWND on Windows), so this header needs no platform
 * header.
 */
typedef void* KX_HWND;

/* Array sizes used by the records below. */
#define KX_PARKING_RESULT_MAX        6   /* entries of KX_PARKING_INFO.results   */
#define KX_DEVICE_DST_NODE_MAX       4   /* entries of KX_DEVICE_RELATION.dis_addr */
#define KX_EXT_LED_ITEM_MAX          3   /* entries of KX_EXT_LED_COLOR_CFG      */
#define KX_SERIAL_PROTOCOL_ITEM_MAX  17  /* entries of KX_SERIAL_PROTOCOL_CFG    */
#define KX_HTTP_REG_ADDR_LEN         200 /* res_addr / rs_addr text arrays       */

/* ------------------------------------------------------------------------ */
/* Enumerations and constant sets                                            */
/* ------------------------------------------------------------------------ */

/* Login kind of a handle (KxBLN_Sdk_GetDeviceType). */
typedef enum KX_DEVICE_TYPE {
    KX_DEVICE_TYPE_NONE = 0, /* the handle names no session                 */
    KX_DEVICE_TYPE_V1 = 1,   /* form login at "/logincheck.php"             */
    KX_DEVICE_TYPE_V2 = 2    /* JSON login at "/request.php"                */
} KX_DEVICE_TYPE;

/* State passed to KX_COMMON_NOTIFY_CALLBACK. */
typedef enum KX_CONNECT_STATE {
    KX_DEVICE_DISCONNECTED = 0,
    KX_DEVICE_CONNECTED = 1
} KX_CONNECT_STATE;

/* Lamp colour codes, the same for every lamp operation and record. */
typedef enum KX_LIGHT_COLOR_TYPE {
    KX_LIGHT_RED = 0,
    KX_LIGHT_GREEN = 1,
    KX_LIGHT_BLUE = 2,
    KX_LIGHT_WHITE = 3,
    KX_LIGHT_OFF = 4,
    KX_LIGHT_YELLOW = 5,
    KX_LIGHT_PURPLE = 6,
    KX_LIGHT_LIGHTBLUE = 7
} KX_LIGHT_COLOR_TYPE;

/* Lamp control mode (KxBLN_Sdk_SetControlMode). */
typedef enum KX_CONTROL_MODE {
    KX_CONTROL_MODE_DEVICE = 0, /* the camera drives its lamps   */
    KX_CONTROL_MODE_USER = 1    /* the user sets the colours     */
} KX_CONTROL_MODE;

/* Pan-tilt direction (KxBLN_Sdk_PtzCtrl). */
typedef enum KX_PTZ_DIRECTION {
    KX_PTZ_UP = 2,
    KX_PTZ_DOWN = 4,
    KX_PTZ_STOP = 8
} KX_PTZ_DIRECTION;

/* Configuration reset level (KxBLN_Sdk_ResetCfg). */
typedef enum KX_RESET_MODE {
    KX_RESET_ALL = 0,
    KX_RESET_PART = 1
} KX_RESET_MODE;

/* Direction of a guidance-network destination node (KX_DEVICE_DST_NODE.pos). */
typedef enum KX_DST_NODE_POS {
    KX_NODE_STRAIGHT = 0,
    KX_NODE_LEFT = 1,
    KX_NODE_RIGHT = 2
} KX_DST_NODE_POS;

/* Registration heartbeat type (KX_HTTP_HEART_BEAT_CFG.type). */
typedef enum KX_HEART_BEAT_TYPE {
    KX_HEART_BEAT_NONE = 0,
    KX_HEART_BEAT_NORMAL = 1,
    KX_HEART_BEAT_COMET = 2 /* comet polling */
} KX_HEART_BEAT_TYPE;

/* Serial parity (KX_SERIAL_PARAMETER.parity_id). */
typedef enum KX_SERIAL_PARITY {
    KX_PARITY_NONE = 0,
    KX_PARITY_ODD = 1,
    KX_PARITY_EVEN = 2
} KX_SERIAL_PARITY;

/* OSD date format (KX_OSD_CFG.date_format). */
typedef enum KX_OSD_DATE_FORMAT {
    KX_DATE_YMD = 0, /* YYYY/MM/DD */
    KX_DATE_MDY = 1, /* MM/DD/YYYY */
    KX_DATE_DMY = 2  /* DD/MM/YYYY */
} KX_OSD_DATE_FORMAT;

/* OSD time format (KX_OSD_CFG.time_format). */
typedef enum KX_OSD_TIME_FORMAT {
    KX_TIME_12H = 0, /* 12-hour clock */
    KX_TIME_24H = 1  /* 24-hour clock */
} KX_OSD_TIME_FORMAT;

/*
 * Further value sets, checked by the functions that take them:
 *   parking space status      0 free, any other value occupied
 *   small-image capture mode  0 or 1
 *   special scene display     0 to 3
 *   snapshot quality          10 to 100 in steps of 10
 *   on-line detection         0 or 1
 */

/* ------------------------------------------------------------------------ */
/* Discovery records                                                          */
/* ------------------------------------------------------------------------ */

/* A destination node of the guidance network. */
typedef struct KX_DEVICE_DST_NODE {
    char     s_addr[32]; /* IPv4 address of the node; empty: no node       */
    uint16_t pos;        /* direction of the node, KX_DST_NODE_POS          */
} KX_DEVICE_DST_NODE;

/* One camera found by search or announcement. */
typedef struct KX_DEVICE_RELATION {
    char     dev_addr[32]; /* camera IPv4 address                                   */
    char     name[32];     /* camera name (GB2312 when it comes from an announcement,
                              as the camera sends it from a search reply)           */
    char     sn[32];       /* serial number text                                    */
    char     ibeacon[32];  /* iBeacon text of the camera                            */
    char     mac[32];      /* MAC text; the serial text "hi-lo" for a camera found
                              by announcement                                       */
    char     uuid[128];    /* iBeacon UUID text                                     */
    uint32_t major;        /* iBeacon major, low 16 bits                            */
    uint32_t minor;        /* iBeacon minor, low 16 bits                            */
    KX_DEVICE_DST_NODE dis_addr[KX_DEVICE_DST_NODE_MAX]; /* destination nodes       */
} KX_DEVICE_RELATION;

/* Search and open-light filter. */
typedef struct KX_DEVICE_FILTER_CFG {
    char     name[32]; /* camera name to match                        */
    char     ver[32];  /* version text to match                       */
    char     sip[32];  /* first IPv4 address of the range (empty: none) */
    char     eip[32];  /* last IPv4 address of the range (empty: none)  */
    uint32_t fnum;     /* value sent as "fnum"                         */
    uint32_t ipfilt;   /* value sent as "ipfilt"                       */
} KX_DEVICE_FILTER_CFG;

/* New network settings of one camera for the multicast set-IP. */
typedef struct KX_IP_CONFIG_PARAMTER {
    char mac[32];     /* MAC text, or the serial text "hi-lo" (hexadecimal) */
    char ip[32];      /* new IPv4 address                                   */
    char gateway[32]; /* new gateway                                        */
    char netmask[32]; /* new subnet mask                                    */
} KX_IP_CONFIG_PARAMTER;

/* ------------------------------------------------------------------------ */
/* Result records                                                             */
/* ------------------------------------------------------------------------ */

/* One parking space's result. */
typedef struct KX_SINGLE_PARKING_INFO {
    int32_t  enable;                  /* result valid (1) or not (0)            */
    int32_t  is_change;               /* the space's state changed              */
    int32_t  is_parking_in;           /* a car drove in                         */
    int32_t  trigger_type;            /* trigger type reported by the camera    */
    int32_t  occupy_split_line;       /* car stands on the split line           */
    char     parking_frame_name[128]; /* space (frame) name, GB2312             */
    int32_t  parking_status;          /* 0 free, other values occupied          */
    int32_t  bright;                  /* scene brightness                       */
    int32_t  car_bright;              /* car brightness                         */
    int32_t  car_color;               /* car colour code                        */
    int32_t  color_type;              /* plate colour type                      */
    int32_t  color_value;             /* plate colour value                     */
    int32_t  confidence;              /* recognition confidence                 */
    int32_t  direction;               /* car direction                          */
    char     license[32];             /* plate text, GB2312                     */
    int32_t  type;                    /* plate type                             */
    int32_t  rect_left;               /* plate rectangle in the image           */
    int32_t  rect_top;
    int32_t  rect_right;
    int32_t  rect_bottom;
    int32_t  d_year;                  /* time of the result (calendar values)   */
    int32_t  d_mon;
    int32_t  d_day;
    int32_t  d_hour;
    int32_t  d_min;
    int32_t  d_sec;
    uint32_t sec;                     /* time of the result: seconds            */
    uint32_t usec;                    /*                     and microseconds   */
    uint8_t* plate_image;             /* plate image (SDK-owned, see top); NULL: none */
    uint32_t plate_image_len;         /* its length in bytes                    */
} KX_SINGLE_PARKING_INFO;

/* One plate/parking poll. */
typedef struct KX_PARKING_INFO {
    uint16_t count;      /* entries of results filled (3 for every poll)       */
    KX_SINGLE_PARKING_INFO results[KX_PARKING_RESULT_MAX]; /* one per space    */
    uint8_t* big_image;  /* scene image (SDK-owned, see top); NULL: none       */
    uint32_t big_image_len; /* its length in bytes                             */
} KX_PARKING_INFO;

/* Space counters of a camera or its guidance group (n, l(eft), r(ight), f(ront)). */
typedef struct KX_PARKING_STATUS {
    int32_t total;
    int32_t free;
    int32_t n_total;
    int32_t n_free;
    int32_t l_total;
    int32_t l_free;
    int32_t r_total;
    int32_t r_free;
    int32_t f_total;
    int32_t f_free;
} KX_PARKING_STATUS;

/* ------------------------------------------------------------------------ */
/* Configuration records                                                      */
/* ------------------------------------------------------------------------ */

/*
 * One parking frame. Corner coordinates run from 0 to 256 across the whole
 * picture in each direction. The fourth corner comes before the third.
 */
typedef struct KX_PARKING_AREA_CFG {
    char    parking_frame_name[128]; /* frame name, GB2312     */
    int32_t parking_frame_enable;    /* frame in use (1) or not */
    int32_t point_x1;
    int32_t point_y1;
    int32_t point_x2;
    int32_t point_y2;
    int32_t point_x4;
    int32_t point_y4;
    int32_t point_x3;
    int32_t point_y3;
} KX_PARKING_AREA_CFG;

/* NTP server. */
typedef struct KX_NTP_SERVER_CFG {
    char    server[128]; /* NTP server host or address            */
    int32_t enable;      /* 0 or 1                                 */
    int32_t interval;    /* synchronisation interval in seconds    */
} KX_NTP_SERVER_CFG;

/* Camera clock. */
typedef struct KX_DEVICE_TIME {
    uint32_t year; /* four digits */
    uint32_t mon;  /* 1 to 12     */
    uint32_t day;
    uint32_t hour;
    uint32_t min;
    uint32_t sec;
} KX_DEVICE_TIME;

/* Version information. */
typedef struct KX_DEVICE_VERSION {
    char software_version[32];
    char system_version[32];
    char alg_version[32];      /* recognition algorithm version */
    char serial_no[32];
    char mac[32];
    char hardware_version[32];
} KX_DEVICE_VERSION;

/* The camera's own network settings (dotted IPv4 texts). */
typedef struct KX_PARKING_DEVICE_NET_CFG {
    char ip[32];
    char netmask[32];
    char gateway[32];
    char dns[32];
} KX_PARKING_DEVICE_NET_CFG;

/* HTTP push server. */
typedef struct KX_HTTP_SERVER_PARAMETER {
    char     server_addr[32];    /* push server IPv4 address            */
    uint32_t port;               /* push server port                    */
    uint32_t timeout;            /* push time-out in seconds            */
    uint32_t push_enable;        /* pushing on (1) or off (0)           */
    uint32_t big_image_enable;   /* push the scene image                */
    uint32_t small_image_enable; /* push the plate image                */
    char     push_addr[200];     /* push address text                   */
} KX_HTTP_SERVER_PARAMETER;

/* Registration heartbeat. */
typedef struct KX_HTTP_HEART_BEAT_CFG {
    int32_t type;           /* KX_HEART_BEAT_TYPE            */
    int16_t cycle;          /* interval in seconds           */
    char    push_addr[200]; /* heartbeat address text        */
} KX_HTTP_HEART_BEAT_CFG;

/* Repeated-plate filter. */
typedef struct KX_HTTP_PLATE_REPEAT_CFG {
    int16_t enable;      /* 0 or 1                              */
    int16_t repeat_time; /* repeat time in seconds, 60 to 600   */
} KX_HTTP_PLATE_REPEAT_CFG;

/* Plate-result registration (used only by KxBLN_Sdk_SdkRegistePlateRes). */
typedef struct KX_HTTP_REG_PLATE_CFG {
    char    ip[32];
    int32_t s_id;
    int32_t port;
    int32_t enable;
    int32_t timeout;
    char    res_addr[KX_HTTP_REG_ADDR_LEN];
} KX_HTTP_REG_PLATE_CFG;

/* Serial-data registration (used only by KxBLN_Sdk_SdkRegisteRs485). */
typedef struct KX_HTTP_REG_SERIAL_CFG {
    char    ip[32];
    int32_t s_id;
    int32_t port;
    int32_t enable;
    int32_t timeout;
    char    rs_addr[KX_HTTP_REG_ADDR_LEN];
} KX_HTTP_REG_SERIAL_CFG;

/* TCP server (used only by the KxBLN_Sdk_*TcpServer* functions). */
typedef struct KX_TCP_SERVER_CFG {
    int32_t  connect_enable;
    char     server_ip[32];
    uint32_t server_port;
} KX_TCP_SERVER_CFG;

/* iBeacon. */
typedef struct KX_IBC_PARAMETER {
    char     uuid[128]; /* 36-character text 8-4-4-4-12 of hexadecimal groups */
    uint16_t major;
    uint16_t minor;
} KX_IBC_PARAMETER;

/* On-screen display; positions in percent of the picture. */
typedef struct KX_OSD_CFG {
    uint32_t date_enable;
    uint32_t date_format;     /* KX_OSD_DATE_FORMAT */
    uint32_t date_position_x;
    uint32_t date_position_y;
    uint32_t time_enable;
    uint32_t time_format;     /* KX_OSD_TIME_FORMAT */
    uint32_t time_position_x;
    uint32_t time_position_y;
    uint32_t text_enable;
    uint32_t text_position_x;
    uint32_t text_position_y;
    char     text_buf[128];   /* overlay text, GB2312 */
} KX_OSD_CFG;

/* Image settings. */
typedef struct KX_VIDEO_PARAMETER {
    uint32_t brightness;
    uint32_t contrast;
    uint32_t saturation;
    uint32_t hue;
    uint32_t max_expose; /* maximum exposure in milliseconds */
    uint32_t max_gain;   /* percent                          */
} KX_VIDEO_PARAMETER;

/* Indicator lamp colours (KX_LIGHT_COLOR_TYPE codes). */
typedef struct KX_PARKING_COLOR_CFG {
    uint16_t external_control_enable;  /* 0 or 1 */
    uint16_t parking_free_led_color;   /* 0 to 7 */
    uint16_t parking_occupy_led_color; /* 0 to 7 */
    uint16_t parking_alarm_led_color;  /* 0 to 3 */
} KX_PARKING_COLOR_CFG;

/* One external lamp (KX_LIGHT_COLOR_TYPE codes). */
typedef struct KX_EXT_LED_COLOR_ITEM {
    uint32_t position; /* which external lamp */
    uint32_t free_led_color;
    uint32_t occupy_led_color;
    uint32_t alarm_led_color;
} KX_EXT_LED_COLOR_ITEM;

/* External lamps. */
typedef struct KX_EXT_LED_COLOR_CFG {
    uint16_t enable;
    KX_EXT_LED_COLOR_ITEM ext_led_color_cfg[KX_EXT_LED_ITEM_MAX];
} KX_EXT_LED_COLOR_CFG;

/* External control device. */
typedef struct KX_PARKING_EXT_DEVICE_CFG {
    uint16_t ext_device_enable;
    char     ext_device_ip[32]; /* dotted IPv4 text */
} KX_PARKING_EXT_DEVICE_CFG;

/* Serial line. */
typedef struct KX_SERIAL_PARAMETER {
    uint32_t baud_rate;
    uint32_t parity_id; /* KX_SERIAL_PARITY */
    uint32_t data_bits;
    uint32_t stop_bits;
} KX_SERIAL_PARAMETER;

/* Display-board outputs: enable 0 or 1, address 0 to 255 per board. */
typedef struct KX_SERIAL_EXT_PARAMETER {
    uint16_t proto;  /* protocol number        */
    uint16_t f_ena;  /* straight-ahead board   */
    uint16_t f_addr;
    uint16_t r_ena;  /* right-turn board       */
    uint16_t r_addr;
    uint16_t l_ena;  /* left-turn board        */
    uint16_t l_addr;
} KX_SERIAL_EXT_PARAMETER;

/* One output item of the RS-485 protocol. */
typedef struct KX_SERIAL_PROTOCOL_ITEM {
    int32_t kind;  /* which output item, 1 to 17; 0 = none */
    int32_t value;
} KX_SERIAL_PROTOCOL_ITEM;

/* RS-485 output protocol. */
typedef struct KX_SERIAL_PROTOCOL_CFG {
    KX_SERIAL_PROTOCOL_ITEM items[KX_SERIAL_PROTOCOL_ITEM_MAX];
    char header[64]; /* frame header bytes, hexadecimal text of even length */
    char end[64];    /* frame end bytes, same form                          */
} KX_SERIAL_PROTOCOL_CFG;

/* ------------------------------------------------------------------------ */
/* Callback types                                                             */
/* ------------------------------------------------------------------------ */

/*
 * Called for every camera found. Runs on the search thread and on the
 * announcement listener's thread, possibly both at once: it must be safe for
 * concurrent calls. The record is valid only during the call (copy what you
 * keep). It must not call KxBLN_Sdk_SearchDevice, KxBLN_Sdk_SearchFilterDevice,
 * KxBLN_Sdk_StopSearchDevice or KxBLN_Sdk_CleanUp.
 */
typedef void (*KX_SEARCH_DEVICE_CALLBACK)(KX_DEVICE_RELATION* device, void* user);

/*
 * Called on a connection-monitor thread when a handle's state changes
 * (up to three calls at once, for different handles). state is a
 * KX_CONNECT_STATE; text is always "". It must not call
 * KxBLN_Sdk_SetCommonNotifyCallBack or KxBLN_Sdk_CleanUp.
 */
typedef void (*KX_COMMON_NOTIFY_CALLBACK)(int handle, void* user, int state, const char* text);

/*
 * Called on the caller's thread inside KxBLN_Sdk_SearchPlateResult, at most
 * once per call. The record and its image pointers are valid only while the
 * callback runs.
 */
typedef void (*KX_PLATE_RESULT_CALLBACK)(int handle, KX_PARKING_INFO* info, void* user);

/*
 * Raw stream data of a live view (Windows build): the received bytes and their
 * length. Runs on the stream library's threads.
 */
typedef void (*KX_REAL_DATA_CALLBACK)(const unsigned char* data, unsigned int length, void* user);

/*
 * A decoded picture of a live view (Windows build): the picture as the stream
 * library delivers it, its width and its height in pixels. Runs on the stream
 * library's threads.
 */
typedef void (*KX_DECODE_CALLBACK)(int play_handle, void* user, const unsigned char* frame,
                                   int width, int height);

/* ======================================================================== */
/* Lifecycle and pass-through                                                 */
/* ======================================================================== */

/*
 * Sets up the network side (multicast channel, search ids). Returns 0, or -1
 * when already set up. Failures inside set-up are not reported; the affected
 * features fail later. Non-blocking apart from socket set-up. Call once from
 * the main thread with no other SDK call running.
 */
KXSDK_API int KxBLN_Sdk_SetUp(void);

/*
 * Ends the network side: stops the search, deletes the multicast channel,
 * drops every handle without logging out, stops the announcement listener and
 * the connection monitor. Does nothing when not set up. Blocks until those
 * threads end (up to about 4 s for the listener and one monitor round: 3 s
 * plus one probe). Live views are not stopped: stop them first. Call from the
 * main thread with no other SDK call running.
 */
KXSDK_API void KxBLN_Sdk_CleanUp(void);

/*
 * Logs in to the camera at ip:port (JSON login first, then the form login)
 * and registers a session. Returns the handle (non-zero), or 0 when an
 * argument is NULL, user + ":" + password is longer than 97 bytes (nothing is
 * sent then), or both logins failed. Blocks up to 4000 ms + 5000 ms.
 */
KXSDK_API int KxBLN_Sdk_Open(const char* ip, int port, const char* user, const char* password);

/*
 * Logs out (JSON-login cameras) and unregisters the handle. Returns 0, or -1
 * for an unknown handle. Blocks up to 5000 ms for the logout.
 */
KXSDK_API int KxBLN_Sdk_Close(int handle);

/*
 * Writes the handle's login kind (KX_DEVICE_TYPE: 0 no session, 1, 2) into
 * *kind. Returns 0 (-1 only for a NULL kind). Non-blocking.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceType(int handle, int* kind);

/*
 * Posts text to path on the handle's session and copies the reply with its
 * terminator into buffer. The path must start with "/" and hold no control
 * character; otherwise nothing is sent. Returns 0; -1 when an argument is NULL,
 * the path is refused, the exchange fails, or the reply is empty or does not
 * fit (size - 1 characters at most; buffer untouched then). Blocks for one
 * HTTP exchange (5000 ms, plus one re-login and repeat when the camera
 * reports an expired login).
 */
KXSDK_API int KxBLN_Sdk_HttpTransSend(int handle, const char* path, const char* text,
                                      char* buffer, unsigned int size);

/* There is no error store: always returns -1. Non-blocking. */
KXSDK_API int KxBLN_Sdk_GetLastError(void);

/* There is no error store: does nothing. Non-blocking. */
KXSDK_API void KxBLN_Sdk_SetLastError(int error);

/* ======================================================================== */
/* Search                                                                     */
/* ======================================================================== */

/*
 * Restarts the announcement listener and runs an active multicast search for
 * the given number of seconds on the search thread, without a filter: the
 * request goes out at once and every 10 s, and every reply is read as it
 * arrives. Every camera found is reported to callback (search thread and
 * listener thread, possibly at once); a reply is reported only when the address
 * it names is the one it came from. The listener keeps reporting after the
 * search ends until the next search, KxBLN_Sdk_StopSearchDevice or
 * KxBLN_Sdk_CleanUp. 0 seconds runs the listener only; a negative number runs
 * one 100 ms cycle. Returns 1 when the search thread started, 0 when it did
 * not. Blocks briefly while the previous search and listener stop (they are
 * woken at once).
 */
KXSDK_API int KxBLN_Sdk_SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds);

/*
 * The same as KxBLN_Sdk_SearchDevice with a copy of filter (zeros when NULL),
 * which the request carries with the search id. A sip or eip that is set but is
 * not an IPv4 address makes the active search send nothing (the listener still
 * runs). Always returns 0. Blocks briefly; callbacks as above.
 */
KXSDK_API int KxBLN_Sdk_SearchFilterDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user,
                                           int seconds, const KX_DEVICE_FILTER_CFG* filter);

/*
 * Stops the announcement listener and the active search; once it returns, no
 * search callback comes. Returns 0 when no search was running or its thread was
 * joined, else the non-zero error of the join. Blocks until a callback that is
 * running returns. Must not be called from a search callback.
 */
KXSDK_API int KxBLN_Sdk_StopSearchDevice(void);

/* ======================================================================== */
/* Connection notification                                                    */
/* ======================================================================== */

/*
 * Registers the connection-state callback. A non-NULL callback (re)starts the
 * three monitor threads, which probe every open handle in turn and call
 * callback on a monitor thread when a handle's state changes; NULL stops them.
 * Always returns 0. Blocks while running monitor threads stop (up to one
 * monitor round: 3 s plus one probe). Must not be called from the callback.
 */
KXSDK_API int KxBLN_Sdk_SetCommonNotifyCallBack(KX_COMMON_NOTIFY_CALLBACK callback, void* user);

/*
 * Copies the handle's camera address with its terminator into buffer. Returns
 * 0; -1 for an unknown handle or when the text does not fit in size bytes.
 * Non-blocking.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceIP(int handle, char* buffer, unsigned int size);

/* ======================================================================== */
/* Multicast root operations (no login, no handle)                            */
/* ======================================================================== */

/*
 * Sets the network settings of count cameras named by MAC or serial text:
 * sends the binary set-network command for serial texts and the JSON set-IP
 * text in groups of 10 on the multicast channel; no reply is awaited. Returns
 * 0; -1 when not set up, cfg is NULL, count is 0, or an entry's address and
 * gateway lie outside one subnet or its mask is 0.0.0.0 / 255.255.255.255
 * (then no JSON text is sent; binary commands of the entries before it have
 * gone out). Does not wait for cameras.
 */
KXSDK_API int KxBLN_Sdk_RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned int count);

/*
 * Switches the lamp of every camera in reach to colour (KX_LIGHT_RED to
 * KX_LIGHT_OFF) for the given seconds, by one multicast datagram. Returns 0;
 * -1 when not set up, colour is above KX_LIGHT_OFF, or seconds is 0. Does not
 * wait for cameras.
 */
KXSDK_API int KxBLN_Sdk_RootOpenLight(KX_LIGHT_COLOR_TYPE colour, unsigned short seconds);

/*
 * Chooses the network interface the multicast channel sends from (interface
 * name on Linux, adapter description on Windows). Returns 0; -1 for a NULL
 * name or when not set up. A failed change is not reported. Non-blocking.
 */
KXSDK_API int KxBLN_Sdk_ChangeMultiInterface(const char* name);

/* Not supported: ignores its arguments and returns 0. */
KXSDK_API int KxBLN_Sdk_FilterOpenLight(int handle, int colour, int seconds);

/* ======================================================================== */
/* iBeacon                                                                    */
/* ======================================================================== */

/*
 * Writes the camera's beacon UUID, major and minor. param->uuid must hold exactly
 * 36 characters before its terminator (within its 128 bytes): hexadecimal digits
 * of either case in groups of 8-4-4-4-12 joined by "-"; the camera receives the
 * 16 bytes they stand for (00 bytes included). Returns 0 when the camera accepts;
 * -1, sending nothing, for a NULL record, a UUID text of any other form or an
 * unknown handle; -1 when the exchange fails or the camera refuses. Blocks for one
 * HTTP exchange (5000 ms, plus one re-login and repeat when the camera reports an
 * expired login). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_SetIbcParamter(int handle, const KX_IBC_PARAMETER* param);

/*
 * Reads the camera's beacon UUID, major and minor into *param. The UUID is written
 * as 36 upper-case characters with a terminator (the rest of the field is left as
 * it was); when the camera reports fewer than 16 UUID bytes the field is left as it
 * was and the call still succeeds, so pass a zeroed record. Returns 0; -1 for a
 * NULL record or an unknown handle (nothing sent, record untouched), and for a
 * failed exchange or a reply that is not a valid "get_bt" answer (record
 * untouched). Blocks for one HTTP exchange (5000 ms, plus one re-login and repeat
 * when the camera reports an expired login). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_GetIbcParamter(int handle, KX_IBC_PARAMETER* param);

/*
 * Writes the beacon's transmit power, sent as given (no range check; the camera
 * decides). Returns 0 when the camera accepts; -1 for an unknown handle (nothing
 * sent), a failed exchange or a refusal. Blocks for one HTTP exchange (5000 ms,
 * plus one re-login and repeat when the camera reports an expired login). No
 * callbacks.
 */
KXSDK_API int KxBLN_Sdk_SetIbcLaunchPower(int handle, int power);

/* Not supported: ignore their arguments, touch nothing and return 0. */
KXSDK_API int KxBLN_Sdk_SetIbcBroper(int handle, int interval);
KXSDK_API int KxBLN_Sdk_GetIbcBroper(int handle, int* interval);
KXSDK_API int KxBLN_Sdk_GetIbcLaunchPower(int handle, int* power);
KXSDK_API int KxBLN_Sdk_SetIbcTestPower(int handle, int power);
KXSDK_API int KxBLN_Sdk_GetIbcTestPower(int handle, int* power);

/* ======================================================================== */
/* Plate results and snapshots                                                */
/* ======================================================================== */

/*
 * Polls the newest plate result (3 spaces) into *info and downloads the scene
 * image and up to three plate images into the session's buffers; the image
 * pointers stay valid until the next KxBLN_Sdk_GetPlateResult on this handle
 * or until it is closed. An image counts when the camera answered it with
 * HTTP 200 and it is longer than 128 bytes and shorter than its buffer
 * (786,432 bytes for the scene, 262,144 for a plate). Image fields are written
 * only for images received; pass a zeroed record. reserved is not read. Returns 0 (also when an image
 * is missing); -1 for a NULL info, an unknown handle or a refused poll. Blocks
 * for the poll and up to four image downloads (5000 ms each).
 */
KXSDK_API int KxBLN_Sdk_GetPlateResult(int handle, KX_PARKING_INFO* info, int reserved);

/*
 * Polls the newest plate result with its images and hands it to callback, at
 * most once, on the caller's thread inside this call; the record and its
 * image pointers are valid only while the callback runs. reserved is not
 * read. Returns 0; -1 for a NULL callback, an unknown handle or a refused
 * poll (no callback then). Blocks for the poll and up to four image
 * downloads (5000 ms each).
 */
KXSDK_API int KxBLN_Sdk_SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback,
                                          int reserved, void* user);

/*
 * Polls the newest plate result into *info without images. reserved is not
 * read. Returns 0 or -1. Blocks for one HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_GetParkingResult(int handle, KX_PARKING_INFO* info, int reserved);

/*
 * Copies the camera's current JPEG image into buffer and its length into
 * *length. Returns 0; -1 for a NULL buffer or length, when the image is not
 * shorter than size bytes (buffer and *length untouched) or the exchange fails. Blocks for two HTTP exchanges
 * (5000 ms each).
 */
KXSDK_API int KxBLN_Sdk_GetSnapImage(int handle, void* buffer, unsigned int size, int* length);

/* ======================================================================== */
/* Parking areas and triggers                                                 */
/* ======================================================================== */

/*
 * Reads the parking frames: *count holds the capacity of areas on entry and
 * the number the camera reports on return (possibly larger; only the array
 * is filled). Returns 0 or -1 (NULL pointer, unknown handle, refused reply).
 * Blocks for one HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* areas,
                                          unsigned short* count);

/*
 * Writes the first count parking frames of areas (names are read up to the
 * end of their field). Returns 0 or -1 (NULL areas, count below 0 or above
 * 65535, unknown handle, refused reply). Blocks for one HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* areas, int count);

/*
 * Writes the number of parking spaces the camera reports into *number.
 * Returns 0 for form-login cameras; for JSON-login cameras writes 3 and
 * returns -1 without a request; -1 on failure or for a NULL number. Blocks for one HTTP exchange
 * (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_GetParkingNum(int handle, int* number);

/*
 * Makes the camera capture and recognise now. Returns 0 or -1. Blocks for one
 * HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_ForceTrigger(int handle);

/* ======================================================================== */
/* Serial line                                                                */
/* ======================================================================== */

/*
 * Writes the serial port settings: baud rate, parity (KX_SERIAL_PARITY), data
 * bits and stop bits, sent as they are (not checked). Returns 0; -1 for a NULL
 * param, an unknown handle or a refusal by the camera. Blocks for one HTTP
 * exchange (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_SetSerialParam(int handle, const KX_SERIAL_PARAMETER* param);

/*
 * Reads the serial port settings into *param. The record is not cleared first:
 * a field the camera does not report keeps its contents (pass a zeroed
 * record). Returns 0; -1 for a NULL param, an unknown handle, a failed exchange
 * or a reply that is not the port settings. Blocks for one HTTP exchange
 * (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_GetSerialParam(int handle, KX_SERIAL_PARAMETER* param);

/*
 * Writes the display-board outputs (the enables go out as true/false). Returns
 * 0; -1 for a NULL cfg, an enable above 1 or an address above 255 (proto is
 * not checked; nothing is sent then), an unknown handle or a refusal by the
 * camera. Blocks for one HTTP exchange (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_SetSerialExtCfg(int handle, const KX_SERIAL_EXT_PARAMETER* cfg);

/*
 * Reads the display-board outputs into *cfg (enables as 0 or 1). Fields the
 * camera does not report keep their contents (pass a zeroed record). Returns 0;
 * -1 for a NULL cfg, an unknown handle, a failed exchange or a refused reply.
 * Blocks for one HTTP exchange (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_GetSerialExtCfg(int handle, KX_SERIAL_EXT_PARAMETER* cfg);

/*
 * Writes the RS-485 output protocol: header, the items of kind 1 to 17 in
 * record order (other kinds are left out, a repeated kind is sent each time)
 * and end. Returns 0; -1 (nothing sent) for a NULL cfg, when the value of the
 * last "checkbegin" item (kind 15) is above that of the last "checkend" item
 * (kind 16), or when header or end is not an even number of hexadecimal digits
 * terminated within its 64 bytes (the empty text is fine); -1 also for an
 * unknown handle or a refusal by the camera. Both login kinds get the same
 * request. Blocks for one HTTP exchange (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_SetSerialProtocolCfg(int handle, const KX_SERIAL_PROTOCOL_CFG* cfg);

/*
 * Reads the RS-485 output protocol into *cfg: header and end (at most 63
 * characters, terminated) and up to 17 items in the camera's order. The record
 * is not cleared: items after the last one reported, and a header or end the
 * camera does not report, keep their contents (pass a zeroed record). Returns
 * 0; -1 for a NULL cfg, an unknown handle, a failed exchange or a refused reply
 * (the record is then untouched). Both login kinds get the same request. Blocks
 * for one HTTP exchange (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_GetSerialProtocolCfg(int handle, KX_SERIAL_PROTOCOL_CFG* cfg);

/*
 * Writes length raw bytes at data (any values, zero bytes included) to the
 * camera's serial line; they travel base64-coded. Returns 0; -1 for NULL data
 * or a length of 0 or below (nothing sent), an unknown handle or a refusal by
 * the camera. Blocks for one HTTP exchange (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_SendSerialData(int handle, const char* data, int length);

/*
 * Halts (1) or resumes (0) the camera's own serial output. Returns 0; -1 for
 * any other value (nothing sent), an unknown handle or a refusal by the camera.
 * Both login kinds get the same request. Blocks for one HTTP exchange
 * (5000 ms). No callbacks.
 */
KXSDK_API int KxBLN_Sdk_SetHaltOrginSerialOutput(int handle, int halt);

/* ======================================================================== */
/* Identity and time                                                          */
/* ======================================================================== */

/*
 * Writes the camera's name (GB2312, read up to its terminator; len must be
 * positive and is otherwise not used). Returns 0 or -1. One HTTP exchange
 * (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_SetDeviceName(int handle, const char* name, int len);

/*
 * Reads the camera's name (GB2312) into name, size bytes at most with the
 * terminator (size must be positive). Returns 0 or -1. One HTTP exchange
 * (5000 ms). The connection monitor uses this request as its probe.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceName(int handle, char* name, int size);

/* Reads the version texts. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_GetDeviceVersion(int handle, KX_DEVICE_VERSION* version);

/*
 * Reads the board version and the extra data size (JSON-login cameras only;
 * -1 without a request for the others). Returns 0 or -1. One HTTP exchange
 * (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_GetHwBoardVersion(int handle, int* board_version, long long* exdata_size);

/*
 * Writes the camera's mounting position; only the value 3 is accepted (-1
 * otherwise, nothing sent). Returns 0 or -1. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_SetDevicePos(int handle, int pos);

/*
 * Reads the camera's mounting position (form-login cameras only; -1 without a
 * request for the others). Returns 0 or -1. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_GetDevicePos(int handle, int* pos);

/*
 * Writes the NTP server settings. Returns 0 or -1. One HTTP exchange
 * (5000 ms). __stdcall on Windows.
 */
KXSDK_API int KXSDK_CALL KxBLN_Sdk_SetNtpServer(int handle, const KX_NTP_SERVER_CFG* cfg);

/*
 * Reads the NTP server settings. Returns 0 or -1. One HTTP exchange
 * (5000 ms). __stdcall on Windows.
 */
KXSDK_API int KXSDK_CALL KxBLN_Sdk_GetNtpServer(int handle, KX_NTP_SERVER_CFG* cfg);

/* Sets the camera's clock. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_SetDeviceTime(int handle, const KX_DEVICE_TIME* device_time);

/* Reads the camera's clock. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_GetDeviceTime(int handle, KX_DEVICE_TIME* device_time);

/*
 * Writes the user keyword (exactly len bytes at keyword, zero bytes included;
 * len must not be negative). Returns 0 or -1. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_SetUserKeyword(int handle, const char* keyword, int len);

/*
 * Reads the user keyword: *len holds the buffer's capacity on entry (positive)
 * and the keyword's length on success (it must be shorter than the capacity).
 * Returns 0 or -1. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_GeUserKeyword(int handle, char* keyword, int* len);

/*
 * Changes the login user name and password (each text 32 bytes at most).
 * Returns 0 or -1. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_SetUserNamePassword(int handle, const char* user, const char* password,
                                            const char* new_user, const char* new_password);

/* Not supported: ignores its arguments, touches nothing and returns -1. */
KXSDK_API int KxBLN_Sdk_GetUserNamePassword(int handle, char* user, int user_size,
                                            char* password, int password_size);

/* ======================================================================== */
/* Maintenance                                                                */
/* ======================================================================== */

/* Reboots the camera. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_Reboot(int handle);

/*
 * Resets the configuration (KX_RESET_MODE level). Returns 0 or -1. One HTTP
 * exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_ResetCfg(int handle, int level);

/*
 * Moves the pan-tilt head (KX_PTZ_DIRECTION dir, degree; JSON-login cameras
 * only). Returns 0 or -1. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_PtzCtrl(int handle, int dir, int degree);

/*
 * Uploads the firmware file to the camera at ip through a temporary session
 * (port 80, default credentials) and waits for the upload to end. Returns 0
 * when the upload came to an end within the waiting time, whatever its
 * outcome; -1 when no session could be opened, the upload did not start, or
 * it had not ended after about 127 s of waiting. Blocks for the whole upload.
 */
KXSDK_API int KxBLN_Sdk_RootUpdate(const char* ip, const char* file);

/* ======================================================================== */
/* Network and HTTP push                                                      */
/* ======================================================================== */

/*
 * Writes the camera's address, mask, gateway and DNS server. Returns 0; -1
 * for NULL, an unparsable address, a gateway outside the address's subnet, a
 * mask of 0.0.0.0 (nothing sent), or a refusal. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_SetDeviceNetCfg(int handle, const KX_PARKING_DEVICE_NET_CFG* cfg);

/* Reads the camera's network settings. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_GetDeviceNetCfg(int handle, KX_PARKING_DEVICE_NET_CFG* cfg);

/* Writes the HTTP push server (unchecked). Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_SetHttpParam(int handle, const KX_HTTP_SERVER_PARAMETER* param);

/* Reads the HTTP push server. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_GetHttpParam(int handle, KX_HTTP_SERVER_PARAMETER* param);

/* Writes the registration heartbeat (unchecked). Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_SetHttpHeartBeatCfg(int handle, const KX_HTTP_HEART_BEAT_CFG* cfg);

/* Reads the registration heartbeat. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_GetHttpHeartBeatCfg(int handle, KX_HTTP_HEART_BEAT_CFG* cfg);

/*
 * Writes the repeated-plate filter. Returns 0; -1 for NULL, enable other than
 * 0 or 1, repeat_time outside 60..600 (nothing sent), or a refusal. One HTTP
 * exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_SetHttpPlateRepeatCfg(int handle, const KX_HTTP_PLATE_REPEAT_CFG* cfg);

/* Reads the repeated-plate filter. Returns 0 or -1. One HTTP exchange (5000 ms). */
KXSDK_API int KxBLN_Sdk_GetHttpPlateRepeatCfg(int handle, KX_HTTP_PLATE_REPEAT_CFG* cfg);

/*
 * Sets the push server of the camera at ip with one POST to port 80, without
 * a login. Returns 0; -1 for NULL, a bad address, a record that fails the
 * checks (server_addr an IPv4 address, flags 0 or 1, timeout 1..3, push_addr
 * not empty; nothing sent then), or a refusal. One HTTP exchange (5000 ms).
 */
KXSDK_API int KxBLN_Sdk_RootSetPushAddr(const char* ip, const KX_HTTP_SERVER_PARAMETER* param);

/* Not supported: ignore their arguments, touch nothing and return -1. */
KXSDK_API int KxBLN_Sdk_SetTcpServerCfg(int handle, const KX_TCP_SERVER_CFG* cfg);
KXSDK_API int KxBLN_Sdk_GetTcpServerCfg(int handle, KX_TCP_SERVER_CFG* cfg);
KXSDK_API int KxBLN_Sdk_GetTcpServerConnectStatus(int handle, int* status);
KXSDK_API int KxBLN_Sdk_SdkRegistePlateRes(int handle, const KX_HTTP_REG_PLATE_CFG* cfg, int reserved);
KXSDK_API int KxBLN_Sdk_SdkRegisteRs485(int handle, const KX_HTTP_REG_SERIAL_CFG* cfg, int reserved);
KXSDK_API int KxBLN_Sdk_SdkUnRegisteAll(int handle);
KXSDK_API int KxBLN_Sdk_SdkUnRegistePlateRes(int handle);
KXSDK_API int KxBLN_Sdk_SdkUnRegisteRs485(int handle);
KXSDK_API int KxBLN_Sdk_RegisteHttpIvsResult(int handle, KX_PLATE_RESULT_CALLBACK callback, void* user);
KXSDK_API int KxBLN_Sdk_UnRegisteHttpIvsResult(void);

/* ======================================================================== */
/* Video, OSD and snapshot settings                                           */
/* ======================================================================== */

/*
 * The functions of this group run on the caller's thread, call no callback and
 * block for one HTTP exchange (5000 ms, plus one re-login and repeat when the
 * camera reports an expired login). Values out of range are refused before the
 * handle is looked at, without a request. An unknown handle gives -1 without a
 * request. A Get that fails leaves its record or ints as they were.
 */

/*
 * Writes the on-screen display: positions in percent (0 to 100) of the picture,
 * text_buf GB2312 (all 128 bytes may be used). On JSON-login cameras the six
 * position fields of *cfg are rewritten to thousandths (ten times the percent)
 * before the request goes out, also when it then fails; passing the same record
 * again multiplies them by ten again, so pass a fresh copy each time. Returns
 * 0; -1 for NULL, an unknown handle, a user text that cannot be converted to
 * UTF-8 (nothing sent then), a failed exchange or a refusal by the camera.
 */
KXSDK_API int KxBLN_Sdk_SetOsdCfg(int handle, KX_OSD_CFG* cfg);

/*
 * Reads the on-screen display, positions in percent. Form-login cameras fill
 * every field; JSON-login cameras write only the fields their reply holds
 * (pass a zeroed or previously read record). The text is cut to 127 bytes and
 * always terminated. Returns 0 or -1 (NULL, unknown handle, failed exchange,
 * reply refused).
 */
KXSDK_API int KxBLN_Sdk_GetOsdCfg(int handle, KX_OSD_CFG* cfg);

/*
 * Writes the image settings (sent as given). Returns 0; -1 for NULL, an unknown
 * handle, a failed exchange or a refusal.
 */
KXSDK_API int KxBLN_Sdk_SetVideoParam(int handle, const KX_VIDEO_PARAMETER* param);

/*
 * Reads the image settings; every field is written (0 for those the reply
 * lacks). Returns 0 or -1 (NULL, unknown handle, failed exchange, reply refused).
 */
KXSDK_API int KxBLN_Sdk_GetVideoParam(int handle, KX_VIDEO_PARAMETER* param);

/*
 * Writes the snapshot quality (10 to 100 in steps of 10; -1 otherwise, nothing
 * sent). Leaves the overlay and on-line detection settings alone. Returns 0
 * or -1.
 */
KXSDK_API int KxBLN_Sdk_SetSnapImageQuality(int handle, int quality);

/* Reads the snapshot quality. Returns 0 or -1 (also for NULL). */
KXSDK_API int KxBLN_Sdk_GetSnapImageQuality(int handle, int* quality);

/*
 * Switches the OSD and recognition-area overlays of snapshots (0 or 1 each; -1
 * otherwise, nothing sent). Leaves the quality and on-line detection settings
 * alone. Returns 0 or -1.
 */
KXSDK_API int KxBLN_Sdk_SetSnapImageOverlayEnable(int handle, int osd_enable, int area_enable);

/* Reads the two snapshot overlay switches. Returns 0 or -1 (also for NULL). */
KXSDK_API int KxBLN_Sdk_GetSnapImageOverlayEnable(int handle, int* osd_enable, int* area_enable);

/*
 * Switches on-line parking detection (0 or 1). Returns 0 or -1; returns 15
 * (not -1) for any other value, without a request.
 */
KXSDK_API int KxBLN_Sdk_SetDetectOnLineEnable(int handle, int enable);

/* Reads the on-line detection switch. Returns 0 or -1 (also for NULL). */
KXSDK_API int KxBLN_Sdk_GetDetectOnLineEnable(int handle, int* enable);

/*
 * Writes the special-scene display mode (0 to 3; -1 otherwise, nothing sent).
 * Returns 0 or -1.
 */
KXSDK_API int KxBLN_Sdk_SetSpecialSceneDisplay(int handle, int mode);

/* Reads the special-scene display mode. Returns 0 or -1 (also for NULL). */
KXSDK_API int KxBLN_Sdk_GetSpecialSceneDisplay(int handle, int* mode);

/*
 * Writes the small-image capture mode (0 or 1; -1 otherwise, nothing sent).
 * Returns 0 or -1.
 */
KXSDK_API int KxBLN_Sdk_SetSmallImageCapMode(int handle, int mode);

/* Reads the small-image capture mode. Returns 0 or -1 (also for NULL). */
KXSDK_API int KxBLN_Sdk_GetSmallImageCapMode(int handle, int* mode);

/*
 * Reads the camera mode and the external-control switch (JSON-login cameras
 * only; -1 without a request for the others). Each value is written only when
 * the reply holds it as an integer; otherwise it is left as passed. Returns 0
 * or -1 (also for NULL).
 */
KXSDK_API int KxBLN_Sdk_GetModeCfg(int handle, int* camera_mode, int* extern_enable);

/* ======================================================================== */
/* Lamps and external devices                                                 */
/* ======================================================================== */

/*
 * The functions below run on the caller's thread, call no callback and block for
 * one HTTP exchange with the camera: at most 5000 ms, longer only when the
 * camera reports an expired login, as the session then logs in again and
 * repeats the request once (see "Threads and blocking" above). Values
 * are checked before the handle is looked at; a refused value or an unknown
 * handle gives -1 without any traffic. Get functions write only what the reply
 * holds: on -1 the caller's record or int is left as it was.
 */

/*
 * Writes the indicator lamp colours and the external-control switch. Returns 0
 * when the camera accepts them; -1 for NULL, an external_control_enable above 1,
 * a free or occupied colour above 7 or an alarm colour above 3 (nothing sent;
 * the alarm colour is checked for both login kinds although only JSON-login
 * cameras receive it), or when the camera refuses or does not answer.
 */
KXSDK_API int KxBLN_Sdk_SetParkingColorCfg(int handle, const KX_PARKING_COLOR_CFG* cfg);

/*
 * Reads the indicator lamp colours and the external-control switch into cfg.
 * Form-login cameras do not report the alarm colour: it is left as passed.
 * Returns 0, or -1 for NULL, no or a malformed reply (cfg unchanged).
 */
KXSDK_API int KxBLN_Sdk_GetParkingColorCfg(int handle, KX_PARKING_COLOR_CFG* cfg);

/*
 * Writes the external control device: its switch and its address, sent as
 * stored (read within its 32 bytes, not checked). Returns 0 when the camera
 * accepts it; -1 for NULL (nothing sent) or when the camera refuses or does not
 * answer.
 */
KXSDK_API int KxBLN_Sdk_SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg);

/*
 * Reads the external control device into cfg; the address is cut to 31 bytes
 * and always terminated. Returns 0, or -1 for NULL, no or a malformed reply
 * (cfg unchanged).
 */
KXSDK_API int KxBLN_Sdk_GetParkingExtDeviceCfg(int handle, KX_PARKING_EXT_DEVICE_CFG* cfg);

/*
 * Sets the lamp control mode (KX_CONTROL_MODE: 0 the camera decides the colour,
 * 1 the user does). Returns 0 when the camera accepts it; -1 for any other mode
 * (nothing sent) or when the camera refuses or does not answer.
 */
KXSDK_API int KxBLN_Sdk_SetControlMode(int handle, int mode);

/*
 * Reads the lamp control mode into *mode. Returns 0, or -1 for NULL, no or a
 * malformed reply (*mode unchanged).
 */
KXSDK_API int KxBLN_Sdk_GetControlMode(int handle, int* mode);

/*
 * Sets the lamp colour directly (KX_LIGHT_COLOR_TYPE, 0 to 7). Returns 0 when
 * the camera accepts it; -1 for another colour (nothing sent) or when the camera
 * refuses or does not answer.
 */
KXSDK_API int KxBLN_Sdk_SetDeviceLightColor(int handle, int colour);

/*
 * Writes the configuration of the three external LED lamps (values sent
 * unchecked). Both login kinds receive the same request. Returns 0 when the
 * camera accepts it; -1 for NULL (nothing sent) or when the camera refuses or
 * does not answer.
 */
KXSDK_API int KxBLN_Sdk_SetExtLedConfig(int handle, const KX_EXT_LED_COLOR_CFG* cfg);

/*
 * Reads the configuration of the three external LED lamps into cfg; entries
 * the camera does not report are set to zeros. Both login kinds receive the
 * same request. Returns 0, or -1 for NULL, no or a malformed reply (cfg
 * unchanged).
 */
KXSDK_API int KxBLN_Sdk_GetExtLedConfig(int handle, KX_EXT_LED_COLOR_CFG* cfg);

/*
 * Sets the colour of the external LED lamp at position. Both values go to the
 * camera unchecked, and both login kinds receive the same request. Returns 0
 * when the camera accepts it, -1 when it refuses or does not answer.
 */
KXSDK_API int KxBLN_Sdk_SetExtLedColor(int handle, int position, int colour);

/*
 * Sets the colour (KX_LIGHT_COLOR_TYPE, 0 to 7) of the external lamp index; the
 * index is sent as given, negative ones included. JSON-login cameras only.
 * Returns 0 when the camera accepts it; -1 for another colour, a form-login
 * camera (nothing sent either way), or when the camera refuses or does not
 * answer.
 */
KXSDK_API int KxBLN_Sdk_SetExternLightColor(int handle, int index, int colour);

/* Not supported: ignores its arguments, touches nothing and returns -1. */
KXSDK_API int KxBLN_Sdk_GetLedColor(int handle, int* colour);

/* Not supported: ignores its arguments, touches nothing and returns 0. */
KXSDK_API int KxBLN_Sdk_SetDeviceStatus(int handle, int status);

/* ======================================================================== */
/* Guidance network (temporary session: port 80, default credentials)         */
/* ======================================================================== */

/*
 * Writes up to count destination nodes of the camera at ip. Returns 0 when
 * the request reached the camera (its answer is not read); 11 when a node's
 * address equals ip or repeats another node's (two empty addresses count as
 * equal; nothing sent); -1 for a bad address, NULL nodes or a failed login or
 * exchange. Blocks for a login (4000 ms + 5000 ms), one exchange and a logout
 * (5000 ms each).
 */
KXSDK_API int KxBLN_Sdk_RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes,
                                             unsigned int count);

/*
 * Reads the destination nodes of the camera at ip into nodes (count entries at
 * most; entries beyond the reply's keep their contents). Returns 0 or -1 (count
 * 0, NULL, bad address, failed login, exchange or reply). Blocks for a login,
 * one exchange and a logout as above.
 */
KXSDK_API int KxBLN_Sdk_RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count);

/*
 * Reads the space counters of the camera at ip. Returns 0 or -1. Blocks for a
 * login, one exchange and a logout as above.
 */
KXSDK_API int KxBLN_Sdk_RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status);

/* ======================================================================== */
/* Live video (Windows build; the Linux build has stubs)                      */
/* ======================================================================== */

/*
 * Starts the camera's live stream (rtsp, port 8557) into window. Returns a play
 * handle, or 0 for an unknown login handle or when the stream library could not
 * create the stream or the window's output (always 0 on Linux). Views are
 * independent of the login handle: closing it leaves the view playing; stop
 * views before KxBLN_Sdk_CleanUp. Returns once the stream library has been told
 * to play.
 */
KXSDK_API int KxBLN_Sdk_StartRealPlay(int handle, KX_HWND window);

/*
 * Stops and removes a live view; an unknown play handle does nothing. Returns
 * when none of the view's callbacks runs any more, so what their user values
 * point to may be freed then. Not to be called, nor the view's callbacks set,
 * from one of the view's own callbacks.
 */
KXSDK_API void KxBLN_Sdk_StopRealPlay(int play_handle);

/*
 * Stores the raw-data callback of a live view (NULL clears it); it runs on the
 * stream library's threads. An unknown play handle (and the Linux build) does
 * nothing.
 */
KXSDK_API void KxBLN_Sdk_SetRealCallBack(int play_handle, KX_REAL_DATA_CALLBACK callback, void* user);

/*
 * Stores the decoded-picture callback of a live view (NULL clears it); it runs
 * on the stream library's threads. Returns 0, or -1 for an unknown play handle
 * (always -1 on Linux).
 */
KXSDK_API int KxBLN_Sdk_SetDecodeCallBack(int play_handle, KX_DECODE_CALLBACK callback, void* user);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KX_BAYLINE_SDK_H */
