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
 *   KxBLN_Sdk_StartRealPlay returns a play handle or 0. The other exceptions:
 *   KxBLN_Sdk_SearchDevice returns 1 for a started search and 0 otherwise;
 *   KxBLN_Sdk_SetDetectOnLineEnable returns 15 for a value other than 0 or 1;
 *   KxBLN_Sdk_RootSetDeviceDstNode returns 11 for repeated node addresses;
 *   KxBLN_Sdk_RootUpdate returns 0 once the upload has ended, whatever its
 *   outcome; the functions that are not supported return a fixed 0 or -1.
 *   There is no error store: KxBLN_Sdk_GetLastError always answers -1.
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
 *   that the handle's session keeps for the calling thread; they stay valid
 *   until the next KxBLN_Sdk_GetPlateResult on the same handle from the same
 *   thread (which overwrites them) or until the handle is closed or the library
 *   cleaned up. Calls on one handle from different threads never write into
 *   each other's images. The image pointers handed to a
 *   KX_PLATE_RESULT_CALLBACK are valid only while the callback runs.
 *
 * Replies
 *   A reply counts only with HTTP status 200 (except for the pass-through
 *   KxBLN_Sdk_HttpTransSend), only when it does not still report an expired
 *   login after the one re-login, and only when a "state" it carries is 200
 *   (number or text); the one exception is the clock of a JSON-login camera
 *   (KxBLN_Sdk_GetDeviceTime), read from the answer to a login-timeout query
 *   whose "state" belongs to that query. A JSON reply longer than 4 MiB fails
 *   its call, and an image longer than its limit is not taken; such a
 *   transfer is cut off as it arrives. Session cookies are taken only from
 *   "Set-Cookie" header lines whose value keeps to the cookie grammar.
 *
 * Threads and blocking
 *   Every function may be called from several threads at the same time, on the
 *   same handle or on different ones, with two exceptions: KxBLN_Sdk_SetUp and
 *   KxBLN_Sdk_CleanUp are called once each, from one thread, while no other SDK
 *   call runs. A handle closed by one thread stays usable by a call already
 *   running on another thread until that call returns.
 *   Functions that talk to a camera run on the caller's thread. "One camera
 *   exchange" below means one HTTP request, limited to 5000 ms as a whole
 *   (connection, request and reply). When the reply asks for a new login, the
 *   session logs in again and repeats the request once: a JSON-login session
 *   logs out (5000 ms) and in (4000 ms), a form-login session logs in (5000 ms).
 *   One camera exchange therefore takes at most 19000 ms on a JSON-login camera
 *   and 15000 ms on a form-login camera, plus, when another thread's re-login
 *   of the same handle is under way at that moment, the wait for it (at most
 *   9000 ms for each such re-login). Opening a handle tries the JSON login
 *   (4000 ms) and then the form login (5000 ms).
 *   No C++ exception ever leaves an exported function.
 *
 * Callbacks and their threads
 *   KX_SEARCH_DEVICE_CALLBACK   the search thread and the announcement
 *                               listener's thread, both at once possible.
 *   KX_COMMON_NOTIFY_CALLBACK   the three connection-monitor threads, up to
 *                               three at once.
 *   KX_PLATE_RESULT_CALLBACK    the thread that calls
 *                               KxBLN_Sdk_SearchPlateResult, inside that call.
 *   KX_REAL_DATA_CALLBACK,      the stream library's threads (Windows build),
 *   KX_DECODE_CALLBACK          both at once possible.
 *   Callbacks of different kinds are independent of each other and of the
 *   application's own calls: a search callback, three notify callbacks and the
 *   live-view callbacks may all run at the same moment, so whatever they share
 *   needs the application's own lock. No SDK lock is held while a callback
 *   runs. The search and notify callbacks run on the SDK's own threads; there
 *   the functions that would wait for such a thread refuse: KxBLN_Sdk_SetUp,
 *   KxBLN_Sdk_StopSearchDevice and KxBLN_Sdk_SetCommonNotifyCallBack return -1,
 *   KxBLN_Sdk_SearchDevice and KxBLN_Sdk_SearchFilterDevice return 0 and start
 *   nothing, KxBLN_Sdk_CleanUp does nothing. Every other function may be called
 *   from inside any callback (it blocks the callback's thread meanwhile), except
 *   that a live-view callback must not stop its own view nor set its callbacks.
 *
 * Function comments
 *   The functions are grouped by subject, and each has one comment of a fixed
 *   form, one tag a line:
 *     KxBLN_Sdk_Name: what it does.
 *     Params:    each parameter and what it means.
 *     Returns:   every value it returns, and when.
 *     Blocks:    whether it blocks the caller, and for how long at most.
 *     Callbacks: which callbacks it calls or starts and on which thread, and
 *                whether it may be called from inside a callback.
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
 * (up to three calls at once, see "Connection notification"). state is a
 * KX_CONNECT_STATE; text is always "". Called from there,
 * KxBLN_Sdk_SetCommonNotifyCallBack returns -1 and KxBLN_Sdk_CleanUp does
 * nothing (they would wait for the thread the callback runs on).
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
 * Set-up and clean-up of the network side, login handles, and the raw
 * pass-through of one request.
 */

/*
 * KxBLN_Sdk_SetUp: sets up the network side: the multicast channel (group
 *   "228.5.6.2", port 23100) with its outgoing interface, and the base of the
 *   search ids; on Windows also the network stack and the stream library.
 * Params:    none.
 * Returns:   0; -1 when already set up or when called from a search or notify
 *            callback. Failures inside set-up are not reported: it returns 0,
 *            the channel prints its socket errors, and the searches and root
 *            operations that need it fail or find nothing later.
 * Blocks:    no (socket set-up only). Starts no SDK thread.
 * Callbacks: none. Call it from the application's main thread, not from
 *            inside a callback (-1 there).
 */
KXSDK_API int KxBLN_Sdk_SetUp(void);

/*
 * KxBLN_Sdk_CleanUp: ends the network side: stops the active search, drops the
 *   multicast channel, drops every login handle without logging out, stops the
 *   announcement listener and the connection monitor. On Windows it then stops
 *   live views left running, shuts the stream library down and ends its use of
 *   the network stack, so stop your views first.
 * Params:    none.
 * Returns:   nothing. Does nothing when not set up (a search or monitor
 *            started without set-up then keeps running), and nothing when
 *            called from a search or notify callback.
 * Blocks:    yes, until the SDK's threads have ended. Their waits end at once,
 *            so it waits only for a search, listener or notify callback that is
 *            running and for a monitor probe in flight (one camera exchange). A
 *            root operation still using the channel keeps it until it returns;
 *            clean-up does not wait for it.
 * Callbacks: no search, listener or notify callback comes after it returns.
 *            The registered notify callback stays stored, but the monitor
 *            starts again only when KxBLN_Sdk_SetCommonNotifyCallBack is called
 *            again: register it again after every clean-up. Not to be called
 *            from inside a callback.
 */
KXSDK_API void KxBLN_Sdk_CleanUp(void);

/*
 * KxBLN_Sdk_Open: logs in to the camera at ip:port (the JSON login at
 *   "/request.php" first, then the form login at "/logincheck.php") and
 *   registers a session under a new login handle.
 * Params:    ip: the camera's address text; port: its HTTP port; user and
 *            password: the login (user + ":" + password at most 97 bytes).
 * Returns:   the login handle (non-zero); 0 when an argument is NULL or the
 *            login text is longer than 97 bytes (nothing sent), or when both
 *            logins failed.
 * Blocks:    yes: the JSON login (at most 4000 ms) and then the form login (at
 *            most 5000 ms).
 * Callbacks: none; a running connection monitor starts probing the new handle.
 *            May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_Open(const char* ip, int port, const char* user, const char* password);

/*
 * KxBLN_Sdk_Close: logs out (JSON-login cameras) and unregisters the handle.
 *   From then on the session never logs in again: a call still running on it on
 *   another thread completes when the camera answers it, and fails with -1 when
 *   the camera asks for a new login.
 * Params:    handle: a login handle.
 * Returns:   0 (also when the logout fails); -1 for an unknown handle.
 * Blocks:    yes: for a re-login of the handle under way on another thread (at
 *            most 9000 ms), the logout (at most 5000 ms), and while a notify
 *            callback for the handle is running (not when called from a notify
 *            callback).
 * Callbacks: no notify callback for the handle comes after it returns. May be
 *            called from inside a callback, the notify callback of the same
 *            handle included.
 */
KXSDK_API int KxBLN_Sdk_Close(int handle);

/*
 * KxBLN_Sdk_GetDeviceType: tells the login kind of a handle.
 * Params:    handle: a login handle; kind: receives a KX_DEVICE_TYPE (0 no
 *            such handle, 1 form login, 2 JSON login).
 * Returns:   0, also for an unknown handle (kind 0); -1 only for a NULL kind.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceType(int handle, int* kind);

/*
 * KxBLN_Sdk_HttpTransSend: posts text to path on the handle's session and
 *   copies the reply with its terminator into buffer, whatever its HTTP status
 *   (the caller judges the reply).
 * Params:    handle: a login handle; path: the camera path, starting with "/"
 *            and holding no control character; text: the request body,
 *            NUL-terminated, posted as it is; buffer and size: receive the
 *            reply (size bytes of room, terminator included).
 * Returns:   0; -1 when an argument is NULL or the path is refused (nothing
 *            sent), for an unknown handle, a failed exchange (a reply above
 *            4 MiB included), a reply that still asks for a login after the one
 *            re-login, or a reply that is empty or longer than size - 1 bytes
 *            (buffer untouched then).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_HttpTransSend(int handle, const char* path, const char* text,
                                      char* buffer, unsigned int size);

/*
 * KxBLN_Sdk_GetLastError: there is no error store.
 * Params:    none.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetLastError(void);

/*
 * KxBLN_Sdk_SetLastError: there is no error store: does nothing.
 * Params:    error: ignored.
 * Returns:   nothing.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API void KxBLN_Sdk_SetLastError(int error);

/* ======================================================================== */
/* Search                                                                     */
/* ======================================================================== */

/*
 * An active search sends the "srch_dev" request on the multicast channel
 * (group "228.5.6.2", port 23100) and reports every "dev_bro" reply heard on
 * the group while it runs. The announcement listener (port 22100) reports
 * every valid camera announcement from the start of a search until the next
 * search, KxBLN_Sdk_StopSearchDevice or KxBLN_Sdk_CleanUp, also after the
 * active search has ended.
 *
 * The request carries the search id and, for KxBLN_Sdk_SearchFilterDevice, the
 * filter, in the Linux build as in the Windows build, so that cameras can
 * answer by the filter.
 *
 * Search results are not authenticated: any host on the network can send a
 * reply or an announcement, and replies are not matched to the search id, so a
 * reply to another program's search is reported too. The only check: a
 * "dev_bro" reply counts only when its "dev_addr" is the address it came
 * from; any other reply is dropped. Treat every record as a claim, and check a
 * camera by logging in to it.
 *
 * Names come in two encodings: a camera found by announcement has its name in
 * GB2312 (converted by the SDK), a camera found by search reply has the name as
 * the reply carries it, UTF-8 (cut to 31 bytes, possibly inside a character). A camera found by
 * announcement carries only its address, name and serial text (in sn and mac,
 * as "hhhhhhhh-hhhhhhhh"); its other fields are zero.
 *
 * The callback runs on the search thread and on the listener's thread,
 * possibly both at once, with a record that is valid only during the call.
 * While a search runs, a helper thread only takes replies off the socket and
 * queues them (at most 65,536 replies or 64 MiB), so a burst of answers is not
 * lost while a callback is slow; the search thread checks and reports them in
 * the order they arrived.
 */

/*
 * KxBLN_Sdk_SearchDevice: restarts the announcement listener and starts an
 *   active search without a filter on the search thread: the request, which
 *   carries the search id, goes out at once and every 10 s, and every reply
 *   is read as it arrives, for the given number of seconds. A reply counts
 *   only when its "dev_addr" is the address it came from.
 * Params:    callback: receives every camera found (NULL: nothing is
 *            reported); user: handed to callback; seconds: how long the active
 *            search runs (0: the listener only; below 0: one cycle of 100 ms).
 * Returns:   1 when the search thread started (also when not set up: then
 *            only the listener reports); 0 when the thread could not be
 *            created, or when called from a search or notify callback (nothing
 *            changes then).
 * Blocks:    only while the previous search and listener stop: their waits end
 *            at once, so it waits just for a search callback that is running.
 * Callbacks: callback, on the search thread and the listener's thread,
 *            possibly at once, until the next search, KxBLN_Sdk_StopSearchDevice
 *            or KxBLN_Sdk_CleanUp. Not to be called from inside a callback (0
 *            there).
 */
KXSDK_API int KxBLN_Sdk_SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds);

/*
 * KxBLN_Sdk_SearchFilterDevice: the same as KxBLN_Sdk_SearchDevice with a copy
 *   of filter, which the request carries with the search id (in both builds).
 *   A reply counts only when its "dev_addr" is the address it came from.
 * Params:    callback, user, seconds: as for KxBLN_Sdk_SearchDevice; filter:
 *            the filter (NULL: all zeros). A sip or eip that is set but is not
 *            an IPv4 address makes the active search send nothing (the
 *            listener still runs).
 * Returns:   always 0, whether the search thread started or not (from a
 *            search or notify callback it changes nothing).
 * Blocks:    as KxBLN_Sdk_SearchDevice.
 * Callbacks: as KxBLN_Sdk_SearchDevice. Not to be called from inside a
 *            callback (0 there, nothing changes).
 */
KXSDK_API int KxBLN_Sdk_SearchFilterDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user,
                                           int seconds, const KX_DEVICE_FILTER_CFG* filter);

/*
 * KxBLN_Sdk_StopSearchDevice: stops the announcement listener and the active
 *   search.
 * Params:    none.
 * Returns:   0 when no search thread ran or it was joined; the non-zero error
 *            of the join otherwise; -1 (stopping nothing) when called from a
 *            search or notify callback.
 * Blocks:    until a search or listener callback that is running returns
 *            (the threads' waits end at once).
 * Callbacks: no search callback comes after it returns. Not to be called from
 *            inside a callback (-1 there).
 */
KXSDK_API int KxBLN_Sdk_StopSearchDevice(void);

/* ======================================================================== */
/* Connection notification                                                    */
/* ======================================================================== */

/*
 * The connection monitor: three threads probe every open handle in turn with
 * a device-name request (after a failure a second one 500 ms later) and report
 * every change of a handle's state to the registered callback: CONNECTED when
 * a JSON-login camera answers its first probe, DISCONNECTED after a probe and
 * its repeat failed, CONNECTED again when it answers; each change once. The
 * close of a handle is no change of the camera's state: once KxBLN_Sdk_Close has
 * marked the handle closed, no change is judged for it. A change judged just
 * before that can still reach the callback while the close runs; KxBLN_Sdk_Close
 * waits for that callback to return, so no report for the handle arrives after
 * KxBLN_Sdk_Close has returned. Between two probes a thread pauses 3000 ms with
 * fewer than 10 open handles, 1000 ms with fewer than 50, 500 ms with fewer
 * than 100, 200 ms with fewer than 200, 100 ms from 200 on, and 1000 ms while
 * no handle is open.
 *
 * The monitor runs from KxBLN_Sdk_SetCommonNotifyCallBack with a callback until
 * it is called with NULL or until KxBLN_Sdk_CleanUp. After a clean-up the
 * callback must be registered again: neither KxBLN_Sdk_SetUp nor anything else
 * restarts the monitor.
 *
 * Notify callbacks arrive on the three monitor threads, up to three at once,
 * always for different handles: each handle is probed by one thread only (its
 * number modulo 3), so its reports come one after the other, in order.
 */

/*
 * KxBLN_Sdk_SetCommonNotifyCallBack: registers the notify callback and
 *   (re)starts the connection monitor, or stops it.
 * Params:    callback: the notify callback (NULL stops the monitor); user:
 *            handed to it.
 * Returns:   0; -1 (changing nothing) when called from a search or notify
 *            callback.
 * Blocks:    while running monitor threads stop: their sleeps end at once, so
 *            it waits for a probe in flight (one camera exchange) and a notify
 *            callback that is running.
 * Callbacks: callback, on the three monitor threads (up to three at once),
 *            with state a KX_CONNECT_STATE and text always ""; none after a
 *            call with NULL returns. Not to be called from inside a callback
 *            (-1 there).
 */
KXSDK_API int KxBLN_Sdk_SetCommonNotifyCallBack(KX_COMMON_NOTIFY_CALLBACK callback, void* user);

/*
 * KxBLN_Sdk_GetDeviceIP: copies the handle's camera address with its
 *   terminator into buffer.
 * Params:    handle: a login handle; buffer and size: receive the address
 *            text (size bytes of room, terminator included).
 * Returns:   0; -1 for a NULL buffer, an unknown handle or an address that
 *            does not fit (buffer untouched then).
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceIP(int handle, char* buffer, unsigned int size);

/* ======================================================================== */
/* Multicast root operations (no login, no handle)                            */
/* ======================================================================== */

/*
 * These operations need KxBLN_Sdk_SetUp (the multicast channel) but no login
 * and no handle. They reach every camera in reach on the group, wait for no
 * answer, and never call a callback. They hold the channel while they run, so
 * a clean-up meanwhile lets them finish on their own.
 */

/*
 * KxBLN_Sdk_RootSetDeviceIp: sets the network settings of count cameras named
 *   by MAC or serial text. Every entry is checked first: ip, gateway and
 *   netmask must be IPv4 addresses, ip and gateway must lie in one subnet of
 *   the netmask, and the netmask must not be 0.0.0.0 (255.255.255.255 is no
 *   address here). Then each entry whose mac holds a serial text as search
 *   reports it (eight hexadecimal digits, "-", eight digits, both parts
 *   non-zero) gets the binary set-network command (port 24100, sent from every
 *   local address), and all entries go out as the JSON set-IP text in groups
 *   of 10 on the multicast channel, one datagram per group (the entries as
 *   the array "cfg" of its "body").
 * Params:    cfg: count entries (MAC or serial text, new address, gateway and
 *            netmask); count: their number.
 * Returns:   0 once everything was sent (failed sends are not reported); -1
 *            when not set up, cfg is NULL, count is 0 or any entry fails the
 *            checks (nothing sent then).
 * Blocks:    about 20 ms per local IPv4 address for each entry with a serial
 *            text; it does not wait for the cameras.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned int count);

/*
 * KxBLN_Sdk_RootOpenLight: switches the lamp of every camera in reach to one
 *   colour for some seconds, by one multicast datagram ("check_dev").
 * Params:    colour: KX_LIGHT_RED to KX_LIGHT_OFF; seconds: how long, 1 or more.
 * Returns:   0 once sent; -1 (nothing sent) when not set up, colour is outside
 *            KX_LIGHT_RED to KX_LIGHT_OFF, or seconds is 0.
 * Blocks:    no; it does not wait for the cameras.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_RootOpenLight(KX_LIGHT_COLOR_TYPE colour, unsigned short seconds);

/*
 * KxBLN_Sdk_ChangeMultiInterface: chooses the network interface the multicast
 *   channel sends from.
 * Params:    name: the interface name (Linux) or adapter description (Windows).
 * Returns:   0; -1 for a NULL name, when not set up, or when the change fails
 *            (an unknown name: the channel then sends on the system's choice).
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_ChangeMultiInterface(const char* name);

/*
 * KxBLN_Sdk_FilterOpenLight: not supported: touches nothing.
 * Params:    handle, colour, seconds: ignored.
 * Returns:   always 0.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_FilterOpenLight(int handle, int colour, int seconds);

/* ======================================================================== */
/* iBeacon                                                                    */
/* ======================================================================== */

/*
 * The camera's Bluetooth beacon. The set and get functions are one camera
 * exchange each on the caller's thread and call no callback; an unknown handle
 * gives -1 without any traffic. The other five functions are not supported.
 */

/*
 * KxBLN_Sdk_SetIbcParamter: writes the camera's beacon UUID, major and minor;
 *   the camera receives the 16 bytes the UUID text stands for (00 bytes
 *   included).
 * Params:    handle: a login handle; param: uuid must hold exactly 36
 *            characters before its terminator (within its 128 bytes):
 *            hexadecimal digits of either case in groups of 8-4-4-4-12 joined
 *            by "-"; major and minor as they are.
 * Returns:   0 when the camera accepts; -1, sending nothing, for a NULL record,
 *            a UUID text of any other form or an unknown handle; -1 when the
 *            exchange fails or the camera refuses.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetIbcParamter(int handle, const KX_IBC_PARAMETER* param);

/*
 * KxBLN_Sdk_GetIbcParamter: reads the camera's beacon UUID, major and minor
 *   into *param. The UUID is written as 36 upper-case characters with a
 *   terminator (the rest of the field is left as it was); when the camera
 *   reports fewer than 16 UUID bytes the field is left as it was and the call
 *   still succeeds, so pass a zeroed record.
 * Params:    handle: a login handle; param: receives the values.
 * Returns:   0; -1 for a NULL record or an unknown handle (nothing sent,
 *            record untouched), and for a failed exchange or a reply that is
 *            not a valid "get_bt" answer (record untouched).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetIbcParamter(int handle, KX_IBC_PARAMETER* param);

/*
 * KxBLN_Sdk_SetIbcLaunchPower: writes the beacon's transmit power.
 * Params:    handle: a login handle; power: sent as given (no range check; the
 *            camera decides).
 * Returns:   0 when the camera accepts; -1 for an unknown handle (nothing
 *            sent), a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetIbcLaunchPower(int handle, int power);

/*
 * KxBLN_Sdk_SetIbcBroper: not supported: touches nothing.
 * Params:    handle, interval: ignored.
 * Returns:   always 0.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetIbcBroper(int handle, int interval);

/*
 * KxBLN_Sdk_GetIbcBroper: not supported: touches nothing (*interval is not
 *   written).
 * Params:    handle, interval: ignored.
 * Returns:   always 0.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetIbcBroper(int handle, int* interval);

/*
 * KxBLN_Sdk_GetIbcLaunchPower: not supported: touches nothing (*power is not
 *   written).
 * Params:    handle, power: ignored.
 * Returns:   always 0.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetIbcLaunchPower(int handle, int* power);

/*
 * KxBLN_Sdk_SetIbcTestPower: not supported: touches nothing.
 * Params:    handle, power: ignored.
 * Returns:   always 0.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetIbcTestPower(int handle, int power);

/*
 * KxBLN_Sdk_GetIbcTestPower: not supported: touches nothing (*power is not
 *   written).
 * Params:    handle, power: ignored.
 * Returns:   always 0.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetIbcTestPower(int handle, int* power);

/* ======================================================================== */
/* Plate results and snapshots                                                */
/* ======================================================================== */

/*
 * Each poll asks the camera for its newest plate result of 3 spaces. Images
 * are then fetched with one GET each: an image counts when the camera answered
 * it with HTTP 200, it is longer than 128 bytes and it is within its limit (a
 * longer download is cut off as it arrives). KxBLN_Sdk_GetPlateResult copies
 * images into buffers, so there an image must be shorter than its buffer:
 * 786,432 bytes for the scene, 262,144 for a plate. KxBLN_Sdk_SearchPlateResult
 * hands out what it received, of any length up to 16 MiB (16,777,216 bytes)
 * each. A JSON-login camera gives images only for a result it has not
 * reported before; a repeated result comes with is_change cleared.
 *
 * How long image pointers stay valid:
 * - KxBLN_Sdk_GetPlateResult writes pointers into buffers that the handle's
 *   session keeps for the calling thread. They stay valid until the next
 *   KxBLN_Sdk_GetPlateResult on the same handle from the same thread (which
 *   overwrites them), or until the handle is closed or the library cleaned up
 *   (once no call on the handle runs any more). Calls on one handle from
 *   different threads never write into each other's images.
 * - The pointers handed to a KX_PLATE_RESULT_CALLBACK by
 *   KxBLN_Sdk_SearchPlateResult point into that call's own downloads and are
 *   valid only while the callback runs: copy what you keep.
 * - KxBLN_Sdk_GetSnapImage copies into the caller's buffer.
 *
 * All four run on the caller's thread.
 */

/*
 * KxBLN_Sdk_GetPlateResult: polls the newest plate result into *info and
 *   downloads the scene image and up to three plate images into the session's
 *   buffers of the calling thread (see above for how long the pointers stay
 *   valid). Image fields are written only for images received: pass a zeroed
 *   record.
 * Params:    handle: a login handle; info: receives the result (count 3) and
 *            the image pointers and lengths; reserved: not read.
 * Returns:   0 (also when an image is missing); -1 for a NULL info, an unknown
 *            handle or a refused poll (HTTP status other than 200, a failed
 *            exchange, a reply the parser refuses, a "state" other than 200;
 *            the type of the reply is not checked), and -1 before any download
 *            when the image buffers cannot be allocated (1.5 MiB per handle and
 *            calling thread, taken at its first download; the result is then
 *            fetched again by the next call).
 * Blocks:    yes: the poll and up to four image downloads, one camera exchange
 *            each.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetPlateResult(int handle, KX_PARKING_INFO* info, int reserved);

/*
 * KxBLN_Sdk_SearchPlateResult: polls the newest plate result with its images
 *   and hands it to callback, at most once, inside this call. Images are
 *   fetched as in KxBLN_Sdk_GetPlateResult but not copied: each is handed out
 *   whole as received, whatever its length up to 16 MiB; a longer one is left
 *   out.
 * Params:    handle: a login handle; callback: receives the result; reserved:
 *            not read; user: handed to callback.
 * Returns:   0 after the callback has returned; -1 for a NULL callback, an
 *            unknown handle or a refused poll (no callback then).
 * Blocks:    yes: the poll and up to four image downloads, one camera exchange
 *            each, and the callback.
 * Callbacks: callback, on the caller's thread, before the call returns; the
 *            record and its image pointers are valid only while it runs. The
 *            callback may call any function but KxBLN_Sdk_SetUp and
 *            KxBLN_Sdk_CleanUp, KxBLN_Sdk_Close of this handle included. This
 *            function may be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback,
                                          int reserved, void* user);

/*
 * KxBLN_Sdk_GetParkingResult: polls the newest plate result into *info,
 *   without images (the image fields are not written).
 * Params:    handle: a login handle; info: receives the result; reserved: not
 *            read.
 * Returns:   0; -1 for a NULL info, an unknown handle or a poll refused as in
 *            KxBLN_Sdk_GetPlateResult.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetParkingResult(int handle, KX_PARKING_INFO* info, int reserved);

/*
 * KxBLN_Sdk_GetSnapImage: asks the camera for the name of its current image,
 *   downloads that JPEG image and copies it into buffer.
 * Params:    handle: a login handle; buffer and size: receive the image (it
 *            must be shorter than size bytes); length: receives its length in
 *            bytes.
 * Returns:   0; -1 for a NULL buffer or length, a size of 0, an unknown
 *            handle, a failed exchange, a name reply refused (HTTP status other
 *            than 200, a "state" other than 200, no name; its type is not
 *            checked), or an image that is not shorter than size bytes (the
 *            download is cut off; buffer and *length untouched then).
 * Blocks:    yes: two camera exchanges.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSnapImage(int handle, void* buffer, unsigned int size, int* length);

/* ======================================================================== */
/* Parking areas and triggers                                                 */
/* ======================================================================== */

/*
 * The parking frames (spaces) the camera watches, the number of spaces it
 * reports, and a forced capture. Each function is one camera exchange on the
 * caller's thread and calls no callback; an unknown handle gives -1 without
 * any traffic.
 */

/*
 * KxBLN_Sdk_GetParkingAreaCfg: reads the parking frames into areas.
 * Params:    handle: a login handle; areas: room for *count frames; count: on
 *            entry the capacity of areas, on return the number of frames the
 *            camera reports (possibly larger: only the array is filled).
 * Returns:   0; -1 for a NULL pointer, an unknown handle, a failed exchange or
 *            a refused reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* areas,
                                          unsigned short* count);

/*
 * KxBLN_Sdk_SetParkingAreaCfg: writes the first count parking frames of areas
 *   (names are read up to the end of their field).
 * Params:    handle: a login handle; areas: the frames; count: their number,
 *            0 to 65535.
 * Returns:   0 when the camera accepts them; -1 for NULL areas or a count
 *            below 0 or above 65535 (nothing sent), an unknown handle, a failed
 *            exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* areas, int count);

/*
 * KxBLN_Sdk_GetParkingNum: writes the number of parking spaces the camera
 *   reports into *number (form-login cameras); JSON-login cameras are not
 *   asked: they watch 3 spaces.
 * Params:    handle: a login handle; number: receives the number.
 * Returns:   0 for a form-login camera that answered; -1 for a JSON-login
 *            camera, after writing 3 into *number without a request; -1 for a
 *            NULL number, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange (none for a JSON-login camera).
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetParkingNum(int handle, int* number);

/*
 * KxBLN_Sdk_ForceTrigger: makes the camera capture and recognise now.
 * Params:    handle: a login handle.
 * Returns:   0 when the camera accepts; -1 for an unknown handle, a failed
 *            exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_ForceTrigger(int handle);

/* ======================================================================== */
/* Serial line                                                                */
/* ======================================================================== */

/*
 * The camera's serial (RS-485) line. Each function is one camera exchange on
 * the caller's thread and calls no callback. Values are checked before the
 * handle is looked at; a refused value or an unknown handle gives -1 without
 * any traffic. Get functions write only what the reply holds: pass a zeroed
 * record.
 */

/*
 * KxBLN_Sdk_SetSerialParam: writes the serial port settings.
 * Params:    handle: a login handle; param: baud rate, parity
 *            (KX_SERIAL_PARITY), data bits and stop bits, sent as they are (not
 *            checked).
 * Returns:   0 when the camera accepts them; -1 for a NULL param, an unknown
 *            handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetSerialParam(int handle, const KX_SERIAL_PARAMETER* param);

/*
 * KxBLN_Sdk_GetSerialParam: reads the serial port settings into *param. The
 *   record is not cleared first: a field the camera does not report keeps its
 *   contents.
 * Params:    handle: a login handle; param: receives the settings.
 * Returns:   0; -1 for a NULL param, an unknown handle, a failed exchange or a
 *            reply that is not the port settings or whose "state" is other
 *            than 200 (a reply without "state" counts).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSerialParam(int handle, KX_SERIAL_PARAMETER* param);

/*
 * KxBLN_Sdk_SetSerialExtCfg: writes the display-board outputs (the enables go
 *   out as true/false).
 * Params:    handle: a login handle; cfg: each enable 0 or 1, each address 0
 *            to 255; proto is not checked.
 * Returns:   0 when the camera accepts them; -1 for a NULL cfg, an enable
 *            above 1 or an address above 255 (nothing sent), an unknown handle,
 *            a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetSerialExtCfg(int handle, const KX_SERIAL_EXT_PARAMETER* cfg);

/*
 * KxBLN_Sdk_GetSerialExtCfg: reads the display-board outputs into *cfg
 *   (enables as 0 or 1). Fields the camera does not report keep their
 *   contents.
 * Params:    handle: a login handle; cfg: receives the outputs.
 * Returns:   0; -1 for a NULL cfg, an unknown handle, a failed exchange or a
 *            refused reply (also one whose "state" is other than 200; a
 *            JSON-login camera's reply without "state" counts).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSerialExtCfg(int handle, KX_SERIAL_EXT_PARAMETER* cfg);

/*
 * KxBLN_Sdk_SetSerialProtocolCfg: writes the RS-485 output protocol: header,
 *   the items of kind 1 to 17 in record order (other kinds are left out, a
 *   repeated kind is sent each time) and end. Both login kinds get the same
 *   request.
 * Params:    handle: a login handle; cfg: the protocol; header and end must
 *            be an even number of hexadecimal digits terminated within their
 *            64 bytes (the empty text is fine); when both are present, the
 *            value of the last "checkbegin" item (kind 15) must not be above
 *            that of the last "checkend" item (kind 16).
 * Returns:   0 when the camera accepts it; -1 (nothing sent) for a NULL cfg or
 *            a cfg that fails the checks; -1 for an unknown handle, a failed
 *            exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetSerialProtocolCfg(int handle, const KX_SERIAL_PROTOCOL_CFG* cfg);

/*
 * KxBLN_Sdk_GetSerialProtocolCfg: reads the RS-485 output protocol into *cfg:
 *   header and end (at most 63 characters, terminated) and up to 17 items in
 *   the camera's order. The record is not cleared: items after the last one
 *   reported, and a header or end the camera does not report, keep their
 *   contents. Both login kinds get the same request.
 * Params:    handle: a login handle; cfg: receives the protocol.
 * Returns:   0; -1 for a NULL cfg, an unknown handle, a failed exchange or a
 *            refused reply (the record is then untouched).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSerialProtocolCfg(int handle, KX_SERIAL_PROTOCOL_CFG* cfg);

/*
 * KxBLN_Sdk_SendSerialData: writes raw bytes to the camera's serial line; they
 *   travel base64-coded.
 * Params:    handle: a login handle; data: the bytes (any values, zero bytes
 *            included); length: their number, 1 or more.
 * Returns:   0 when the camera accepts them; -1 for NULL data or a length of 0
 *            or below (nothing sent), an unknown handle, a failed exchange or a
 *            refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SendSerialData(int handle, const char* data, int length);

/*
 * KxBLN_Sdk_SetHaltOrginSerialOutput: halts or resumes the camera's own serial
 *   output. Both login kinds get the same request.
 * Params:    handle: a login handle; halt: 1 halts, 0 resumes.
 * Returns:   0 when the camera accepts; -1 for any other value of halt
 *            (nothing sent), an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetHaltOrginSerialOutput(int handle, int halt);

/* ======================================================================== */
/* Identity and time                                                          */
/* ======================================================================== */

/*
 * The camera's name, versions, position, NTP server, clock, user keyword and
 * login. Each function is one camera exchange on the caller's thread and calls
 * no callback. A refused argument, an unknown handle, and a function the
 * handle's login kind does not serve give -1 without any traffic.
 */

/*
 * KxBLN_Sdk_SetDeviceName: writes the camera's name.
 * Params:    handle: a login handle; name: GB2312, read up to its terminator;
 *            len: must be above 0, and is otherwise not used.
 * Returns:   0 when the camera accepts it; -1 for a NULL name or a len of 0
 *            or below (nothing sent), an unknown handle, a failed exchange or
 *            a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetDeviceName(int handle, const char* name, int len);

/*
 * KxBLN_Sdk_GetDeviceName: reads the camera's name (GB2312). The connection
 *   monitor uses the same request as its probe.
 * Params:    handle: a login handle; name and size: receive the name, size
 *            bytes at most with the terminator (size above 0).
 * Returns:   0; -1 for a NULL name, a size of 0 or below, an unknown handle,
 *            a failed exchange or a refused reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceName(int handle, char* name, int size);

/*
 * KxBLN_Sdk_GetDeviceVersion: reads the camera's version texts.
 * Params:    handle: a login handle; version: receives the texts.
 * Returns:   0; -1 for a NULL version, an unknown handle, a failed exchange or
 *            a refused reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceVersion(int handle, KX_DEVICE_VERSION* version);

/*
 * KxBLN_Sdk_GetHwBoardVersion: reads the board version and the extra data
 *   size (JSON-login cameras only).
 * Params:    handle: a login handle; board_version and exdata_size: receive
 *            the values.
 * Returns:   0; -1 for a NULL pointer or a handle that is not a JSON-login
 *            session (nothing sent), a failed exchange or a refused reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetHwBoardVersion(int handle, int* board_version, long long* exdata_size);

/*
 * KxBLN_Sdk_SetDevicePos: writes the camera's mounting position; both login
 *   kinds get the same request.
 * Params:    handle: a login handle; pos: only the value 3 is accepted.
 * Returns:   0 when the camera accepts it; -1 for another pos (nothing sent),
 *            an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetDevicePos(int handle, int pos);

/*
 * KxBLN_Sdk_GetDevicePos: reads the camera's mounting position (form-login
 *   cameras only).
 * Params:    handle: a login handle; pos: receives the position.
 * Returns:   0; -1 for a NULL pos or a handle that is not a form-login session
 *            (nothing sent), a failed exchange or a refused reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDevicePos(int handle, int* pos);

/*
 * KxBLN_Sdk_SetNtpServer: writes the NTP server settings. __stdcall on
 *   Windows (_KxBLN_Sdk_SetNtpServer@8).
 * Params:    handle: a login handle; cfg: server, enable and interval.
 * Returns:   0 when the camera accepts them; -1 for a NULL cfg, an unknown
 *            handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KXSDK_CALL KxBLN_Sdk_SetNtpServer(int handle, const KX_NTP_SERVER_CFG* cfg);

/*
 * KxBLN_Sdk_GetNtpServer: reads the NTP server settings. __stdcall on Windows
 *   (_KxBLN_Sdk_GetNtpServer@8).
 * Params:    handle: a login handle; cfg: receives the settings.
 * Returns:   0; -1 for a NULL cfg, an unknown handle, a failed exchange or a
 *            refused reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KXSDK_CALL KxBLN_Sdk_GetNtpServer(int handle, KX_NTP_SERVER_CFG* cfg);

/*
 * KxBLN_Sdk_SetDeviceTime: sets the camera's clock.
 * Params:    handle: a login handle; device_time: the new time.
 * Returns:   0 when the camera accepts it; -1 for a NULL device_time, an
 *            unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetDeviceTime(int handle, const KX_DEVICE_TIME* device_time);

/*
 * KxBLN_Sdk_GetDeviceTime: reads the camera's clock. A JSON-login camera
 *   gives it in its answer to a login-timeout query: that answer counts by its
 *   type alone, whatever its "state" says about the query, and its
 *   "current_datetime" ("Y-M-D h:m:s") fills the fields up to the first one
 *   that does not read (the rest keep their contents).
 * Params:    handle: a login handle; device_time: receives the time.
 * Returns:   0; -1 for a NULL device_time, an unknown handle, a failed
 *            exchange (also a login still reported expired after the one
 *            re-login) or a refused reply (another type; for a form-login
 *            camera also a "state" other than 200).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceTime(int handle, KX_DEVICE_TIME* device_time);

/*
 * KxBLN_Sdk_SetUserKeyword: writes the user keyword; both login kinds get the
 *   same request.
 * Params:    handle: a login handle; keyword and len: exactly len bytes at
 *            keyword, zero bytes included (len 0 or more).
 * Returns:   0 when the camera accepts it; -1 for a NULL keyword or a
 *            negative len (nothing sent), an unknown handle, a failed exchange
 *            or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetUserKeyword(int handle, const char* keyword, int len);

/*
 * KxBLN_Sdk_GeUserKeyword: reads the user keyword; both login kinds get the
 *   same request. A reply that names another "type" is refused.
 * Params:    handle: a login handle; keyword: receives the keyword; len: on
 *            entry the capacity of keyword (above 0), on success the keyword's
 *            length (which must be shorter than the capacity).
 * Returns:   0; -1 for a NULL pointer or a capacity of 0 or below (nothing
 *            sent), an unknown handle, a failed exchange, a refused reply or a
 *            keyword that does not fit.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GeUserKeyword(int handle, char* keyword, int* len);

/*
 * KxBLN_Sdk_SetUserNamePassword: changes the camera's login user name and
 *   password. When the camera accepts it and user is the handle's own user
 *   name, the session sends new_user and new_password from then on (HTTP
 *   authentication and re-logins).
 * Params:    handle: a login handle; user and password: the present login;
 *            new_user and new_password: the new one (each text 32 bytes at
 *            most).
 * Returns:   0 when the camera accepts it; -1 for a NULL or longer text
 *            (nothing sent), an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetUserNamePassword(int handle, const char* user, const char* password,
                                            const char* new_user, const char* new_password);

/*
 * KxBLN_Sdk_GetUserNamePassword: not supported: touches nothing.
 * Params:    handle, user, user_size, password, password_size: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetUserNamePassword(int handle, char* user, int user_size,
                                            char* password, int password_size);

/* ======================================================================== */
/* Maintenance                                                                */
/* ======================================================================== */

/*
 * Reboot, configuration reset, the pan-tilt head and the firmware upload.
 * KxBLN_Sdk_RootUpdate returns 0 whenever the upload came to an end within its
 * waiting time, whatever its outcome: a file the camera refused, a transfer
 * error or a file that could not be read all give 0. Only a session that could
 * not be opened, an upload that did not start, or one still running after
 * about 127 s give -1. Check the camera's version afterwards to learn whether
 * the upgrade took.
 */

/*
 * KxBLN_Sdk_Reboot: reboots the camera.
 * Params:    handle: a login handle.
 * Returns:   0 when the camera accepts; -1 for an unknown handle (nothing
 *            sent), a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_Reboot(int handle);

/*
 * KxBLN_Sdk_ResetCfg: resets the camera's configuration.
 * Params:    handle: a login handle; level: KX_RESET_ALL or KX_RESET_PART
 *            (form-login cameras receive it as given; for JSON-login cameras
 *            any value other than KX_RESET_ALL means KX_RESET_PART).
 * Returns:   0 when the camera accepts; -1 for an unknown handle (nothing
 *            sent), a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_ResetCfg(int handle, int level);

/*
 * KxBLN_Sdk_PtzCtrl: moves the pan-tilt head (JSON-login cameras only).
 * Params:    handle: a login handle; dir: a KX_PTZ_DIRECTION; degree: how far;
 *            both sent as given.
 * Returns:   0 when the camera accepts; -1 for a handle that is not a
 *            JSON-login session (nothing sent), a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_PtzCtrl(int handle, int dir, int degree);

/*
 * KxBLN_Sdk_RootUpdate: uploads a firmware file to the camera at ip through a
 *   temporary session (port 80, the default user name and password, see
 *   kx_settings) and waits for the upload to end; the session is closed before
 *   the call returns, on every path.
 * Params:    ip: the camera's address text; file: the path of the firmware
 *            file.
 * Returns:   0 when the upload came to an end within the waiting time,
 *            whatever its outcome; -1 for a NULL argument, when no login
 *            succeeds, when the upload did not start, or when it had not ended
 *            after about 127 s of waiting (the transfer is then stopped).
 * Blocks:    yes, for the whole upload: the logins (at most 4000 + 5000 ms),
 *            5 s, then up to 61 looks 2 s apart (127 s in all), at the end a
 *            logout of JSON-login cameras (5000 ms) and, after a time-out, the
 *            stop of the transfer.
 * Callbacks: none; the upload runs on a thread of its own that calls nothing
 *            of the caller's. May be called from inside a callback (it blocks
 *            that callback's thread for the whole upload).
 */
KXSDK_API int KxBLN_Sdk_RootUpdate(const char* ip, const char* file);

/* ======================================================================== */
/* Network and HTTP push                                                      */
/* ======================================================================== */

/*
 * The camera's own network settings and its HTTP push: the push server, the
 * registration heartbeat and the repeated-plate filter. The handle functions
 * are one camera exchange each on the caller's thread and call no callback;
 * an unknown handle gives -1 without any traffic. KxBLN_Sdk_RootSetPushAddr
 * needs no handle. The ten TCP-server and registration functions are not
 * supported.
 */

/*
 * KxBLN_Sdk_SetDeviceNetCfg: writes the camera's address, mask, gateway and
 *   DNS server.
 * Params:    handle: a login handle; cfg: dotted texts, read within their 32
 *            bytes; ip, gateway and netmask must be addresses (255.255.255.255
 *            counts as none), the gateway inside the address's subnet, the mask
 *            not 0.0.0.0; the DNS text is not checked.
 * Returns:   0 when the camera accepts them; -1 without sending anything for
 *            NULL, a cfg that fails the checks or an unknown handle; -1 for a
 *            failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetDeviceNetCfg(int handle, const KX_PARKING_DEVICE_NET_CFG* cfg);

/*
 * KxBLN_Sdk_GetDeviceNetCfg: reads the camera's network settings into cfg
 *   (texts cut to 31 characters and terminated; a field the reply lacks is
 *   cleared for form-login cameras and keeps its contents for JSON-login
 *   cameras, so pass a zeroed record).
 * Params:    handle: a login handle; cfg: receives the settings.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange, a reply that
 *            is not JSON or one whose "state" is other than 200 (cfg untouched
 *            then).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDeviceNetCfg(int handle, KX_PARKING_DEVICE_NET_CFG* cfg);

/*
 * KxBLN_Sdk_SetHttpParam: writes the HTTP push server as given; both login
 *   kinds get the same request.
 * Params:    handle: a login handle; param: the push server (no checks; texts
 *            read within their arrays).
 * Returns:   0 when the camera accepts it; -1 for NULL, an unknown handle, a
 *            failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetHttpParam(int handle, const KX_HTTP_SERVER_PARAMETER* param);

/*
 * KxBLN_Sdk_GetHttpParam: reads the HTTP push server into param (texts cut to
 *   fit and terminated).
 * Params:    handle: a login handle; param: receives the push server.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            or malformed reply (param untouched then).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetHttpParam(int handle, KX_HTTP_SERVER_PARAMETER* param);

/*
 * KxBLN_Sdk_SetHttpHeartBeatCfg: writes the registration heartbeat as given;
 *   both login kinds get the same request.
 * Params:    handle: a login handle; cfg: the heartbeat (no checks).
 * Returns:   0 when the camera accepts it; -1 for NULL, an unknown handle, a
 *            failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetHttpHeartBeatCfg(int handle, const KX_HTTP_HEART_BEAT_CFG* cfg);

/*
 * KxBLN_Sdk_GetHttpHeartBeatCfg: reads the registration heartbeat into cfg
 *   (cycle: the low 16 bits of the camera's value; push_addr cut to 199
 *   characters).
 * Params:    handle: a login handle; cfg: receives the heartbeat.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            or malformed reply (cfg untouched then).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetHttpHeartBeatCfg(int handle, KX_HTTP_HEART_BEAT_CFG* cfg);

/*
 * KxBLN_Sdk_SetHttpPlateRepeatCfg: writes the repeated-plate filter; both
 *   login kinds get the same request.
 * Params:    handle: a login handle; cfg: enable 0 or 1, repeat_time 60 to 600.
 * Returns:   0 when the camera accepts it; -1 without sending anything for
 *            NULL or values out of range; -1 for an unknown handle, a failed
 *            exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetHttpPlateRepeatCfg(int handle, const KX_HTTP_PLATE_REPEAT_CFG* cfg);

/*
 * KxBLN_Sdk_GetHttpPlateRepeatCfg: reads the repeated-plate filter into cfg
 *   (enable 0 or 1).
 * Params:    handle: a login handle; cfg: receives the filter.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            or malformed reply (cfg untouched then).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetHttpPlateRepeatCfg(int handle, KX_HTTP_PLATE_REPEAT_CFG* cfg);

/*
 * KxBLN_Sdk_RootSetPushAddr: sets the push server of the camera at ip with
 *   one POST to its port 80, without a login, cookie or credentials. Needs no
 *   handle and no set-up.
 * Params:    ip: the camera's dotted IPv4 text; param: server_addr an IPv4
 *            address, push_enable, big_image_enable and small_image_enable 0 or
 *            1, timeout 1 to 3, push_addr not empty (the port is not checked).
 * Returns:   0 when the camera accepts it; -1 without sending anything for
 *            NULL, an ip that is not an address or a param that fails the
 *            checks; -1 for a failed exchange or a refusal.
 * Blocks:    yes: one HTTP request (at most 5000 ms; no re-login).
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_RootSetPushAddr(const char* ip, const KX_HTTP_SERVER_PARAMETER* param);

/*
 * KxBLN_Sdk_SetTcpServerCfg: not supported: touches nothing.
 * Params:    handle, cfg: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetTcpServerCfg(int handle, const KX_TCP_SERVER_CFG* cfg);

/*
 * KxBLN_Sdk_GetTcpServerCfg: not supported: touches nothing.
 * Params:    handle, cfg: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetTcpServerCfg(int handle, KX_TCP_SERVER_CFG* cfg);

/*
 * KxBLN_Sdk_GetTcpServerConnectStatus: not supported: touches nothing.
 * Params:    handle, status: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetTcpServerConnectStatus(int handle, int* status);

/*
 * KxBLN_Sdk_SdkRegistePlateRes: not supported: touches nothing.
 * Params:    handle, cfg, reserved: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SdkRegistePlateRes(int handle, const KX_HTTP_REG_PLATE_CFG* cfg, int reserved);

/*
 * KxBLN_Sdk_SdkRegisteRs485: not supported: touches nothing.
 * Params:    handle, cfg, reserved: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SdkRegisteRs485(int handle, const KX_HTTP_REG_SERIAL_CFG* cfg, int reserved);

/*
 * KxBLN_Sdk_SdkUnRegisteAll: not supported: touches nothing.
 * Params:    handle: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SdkUnRegisteAll(int handle);

/*
 * KxBLN_Sdk_SdkUnRegistePlateRes: not supported: touches nothing.
 * Params:    handle: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SdkUnRegistePlateRes(int handle);

/*
 * KxBLN_Sdk_SdkUnRegisteRs485: not supported: touches nothing.
 * Params:    handle: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SdkUnRegisteRs485(int handle);

/*
 * KxBLN_Sdk_RegisteHttpIvsResult: not supported: touches nothing and never
 *   calls callback.
 * Params:    handle, callback, user: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_RegisteHttpIvsResult(int handle, KX_PLATE_RESULT_CALLBACK callback, void* user);

/*
 * KxBLN_Sdk_UnRegisteHttpIvsResult: not supported: touches nothing.
 * Params:    none.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_UnRegisteHttpIvsResult(void);

/* ======================================================================== */
/* Video, OSD and snapshot settings                                           */
/* ======================================================================== */

/*
 * Each function is one camera exchange on the caller's thread and calls no
 * callback. Values out of range are refused before the handle is looked at,
 * without a request; an unknown handle gives -1 without a request. A Get that
 * fails leaves its record or ints as they were.
 *
 * KxBLN_Sdk_SetOsdCfg writes back into the caller's record: on JSON-login
 * cameras the camera takes positions in thousandths, and the six position
 * fields of *cfg are rewritten to thousandths (ten times the percent) before
 * the request goes out, also when the call then fails. Passing the same record
 * again multiplies them by ten again: pass a fresh copy each time.
 */

/*
 * KxBLN_Sdk_SetOsdCfg: writes the on-screen display.
 * Params:    handle: a login handle; cfg: positions in percent (0 to 100) of
 *            the picture, text_buf GB2312 (all 128 bytes may be used). On
 *            JSON-login cameras the six position fields are rewritten to
 *            thousandths, ten times their value (see above).
 * Returns:   0 when the camera accepts it; -1 for NULL, an unknown handle, a
 *            user text that cannot be converted to UTF-8 (nothing sent then), a
 *            failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetOsdCfg(int handle, KX_OSD_CFG* cfg);

/*
 * KxBLN_Sdk_GetOsdCfg: reads the on-screen display, positions in percent.
 *   Form-login cameras fill every field; JSON-login cameras write only the
 *   fields their reply holds (pass a zeroed or previously read record). The
 *   text is cut to 127 bytes and always terminated.
 * Params:    handle: a login handle; cfg: receives the display settings.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetOsdCfg(int handle, KX_OSD_CFG* cfg);

/*
 * KxBLN_Sdk_SetVideoParam: writes the image settings, sent as given.
 * Params:    handle: a login handle; param: the image settings.
 * Returns:   0 when the camera accepts them; -1 for NULL, an unknown handle, a
 *            failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetVideoParam(int handle, const KX_VIDEO_PARAMETER* param);

/*
 * KxBLN_Sdk_GetVideoParam: reads the image settings; every field is written
 *   (0 for those the reply lacks).
 * Params:    handle: a login handle; param: receives the image settings.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetVideoParam(int handle, KX_VIDEO_PARAMETER* param);

/*
 * KxBLN_Sdk_SetSnapImageQuality: writes the snapshot quality; leaves the
 *   overlay and on-line detection settings alone.
 * Params:    handle: a login handle; quality: 10 to 100 in steps of 10.
 * Returns:   0 when the camera accepts it; -1 for another quality (nothing
 *            sent), an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetSnapImageQuality(int handle, int quality);

/*
 * KxBLN_Sdk_GetSnapImageQuality: reads the snapshot quality.
 * Params:    handle: a login handle; quality: receives it.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSnapImageQuality(int handle, int* quality);

/*
 * KxBLN_Sdk_SetSnapImageOverlayEnable: switches the OSD and recognition-area
 *   overlays of snapshots; leaves the quality and on-line detection settings
 *   alone.
 * Params:    handle: a login handle; osd_enable and area_enable: 0 or 1 each.
 * Returns:   0 when the camera accepts them; -1 for another value (nothing
 *            sent), an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetSnapImageOverlayEnable(int handle, int osd_enable, int area_enable);

/*
 * KxBLN_Sdk_GetSnapImageOverlayEnable: reads the two snapshot overlay
 *   switches.
 * Params:    handle: a login handle; osd_enable and area_enable: receive them.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSnapImageOverlayEnable(int handle, int* osd_enable, int* area_enable);

/*
 * KxBLN_Sdk_SetDetectOnLineEnable: switches on-line parking detection.
 * Params:    handle: a login handle; enable: 0 or 1.
 * Returns:   0 when the camera accepts it; 15 (not -1) for any other value of
 *            enable, without a request; -1 for an unknown handle, a failed
 *            exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetDetectOnLineEnable(int handle, int enable);

/*
 * KxBLN_Sdk_GetDetectOnLineEnable: reads the on-line detection switch.
 * Params:    handle: a login handle; enable: receives it.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetDetectOnLineEnable(int handle, int* enable);

/*
 * KxBLN_Sdk_SetSpecialSceneDisplay: writes the special-scene display mode.
 * Params:    handle: a login handle; mode: 0 to 3.
 * Returns:   0 when the camera accepts it; -1 for another mode (nothing sent),
 *            an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetSpecialSceneDisplay(int handle, int mode);

/*
 * KxBLN_Sdk_GetSpecialSceneDisplay: reads the special-scene display mode.
 * Params:    handle: a login handle; mode: receives it.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSpecialSceneDisplay(int handle, int* mode);

/*
 * KxBLN_Sdk_SetSmallImageCapMode: writes the small-image capture mode.
 * Params:    handle: a login handle; mode: 0 or 1.
 * Returns:   0 when the camera accepts it; -1 for another mode (nothing sent),
 *            an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetSmallImageCapMode(int handle, int mode);

/*
 * KxBLN_Sdk_GetSmallImageCapMode: reads the small-image capture mode.
 * Params:    handle: a login handle; mode: receives it.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetSmallImageCapMode(int handle, int* mode);

/*
 * KxBLN_Sdk_GetModeCfg: reads the camera mode and the external-control switch
 *   (JSON-login cameras only). Each value is written only when the reply holds
 *   it as an integer; otherwise it is left as passed.
 * Params:    handle: a login handle; camera_mode and extern_enable: receive
 *            the values.
 * Returns:   0; -1 for NULL or a handle that is not a JSON-login session
 *            (nothing sent), a failed exchange or a refused reply.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetModeCfg(int handle, int* camera_mode, int* extern_enable);

/* ======================================================================== */
/* Lamps and external devices                                                 */
/* ======================================================================== */

/*
 * The indicator lamp, the external LED lamps and the external control device.
 * Each function is one camera exchange on the caller's thread and calls no
 * callback. Values are checked before the handle is looked at; a refused
 * value or an unknown handle gives -1 without any traffic. Get functions write
 * only what the reply holds: on -1 the caller's record or int is left as it
 * was.
 */

/*
 * KxBLN_Sdk_SetParkingColorCfg: writes the indicator lamp colours and the
 *   external-control switch.
 * Params:    handle: a login handle; cfg: external_control_enable 0 or 1,
 *            free and occupied colours 0 to 7 (KX_LIGHT_COLOR_TYPE), alarm
 *            colour 0 to 3 (checked for both login kinds although only
 *            JSON-login cameras receive it).
 * Returns:   0 when the camera accepts them; -1 for NULL or a value out of
 *            range (nothing sent), an unknown handle, a failed exchange or a
 *            refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetParkingColorCfg(int handle, const KX_PARKING_COLOR_CFG* cfg);

/*
 * KxBLN_Sdk_GetParkingColorCfg: reads the indicator lamp colours and the
 *   external-control switch into cfg. Form-login cameras do not report the
 *   alarm colour: it is left as passed.
 * Params:    handle: a login handle; cfg: receives the colours.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            or malformed reply (cfg unchanged).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetParkingColorCfg(int handle, KX_PARKING_COLOR_CFG* cfg);

/*
 * KxBLN_Sdk_SetParkingExtDeviceCfg: writes the external control device: its
 *   switch and its address; both login kinds get the same request.
 * Params:    handle: a login handle; cfg: the switch, and the address sent as
 *            stored (read within its 32 bytes, not checked).
 * Returns:   0 when the camera accepts it; -1 for NULL (nothing sent), an
 *            unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg);

/*
 * KxBLN_Sdk_GetParkingExtDeviceCfg: reads the external control device into
 *   cfg; the address is cut to 31 bytes and always terminated.
 * Params:    handle: a login handle; cfg: receives the device settings.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            or malformed reply (cfg unchanged).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetParkingExtDeviceCfg(int handle, KX_PARKING_EXT_DEVICE_CFG* cfg);

/*
 * KxBLN_Sdk_SetControlMode: sets the lamp control mode.
 * Params:    handle: a login handle; mode: a KX_CONTROL_MODE (0 the camera
 *            decides the colour, 1 the user does).
 * Returns:   0 when the camera accepts it; -1 for any other mode (nothing
 *            sent), an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetControlMode(int handle, int mode);

/*
 * KxBLN_Sdk_GetControlMode: reads the lamp control mode into *mode.
 * Params:    handle: a login handle; mode: receives the mode.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            or malformed reply (*mode unchanged).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetControlMode(int handle, int* mode);

/*
 * KxBLN_Sdk_SetDeviceLightColor: sets the lamp colour directly.
 * Params:    handle: a login handle; colour: a KX_LIGHT_COLOR_TYPE, 0 to 7.
 * Returns:   0 when the camera accepts it; -1 for another colour (nothing
 *            sent), an unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetDeviceLightColor(int handle, int colour);

/*
 * KxBLN_Sdk_SetExtLedConfig: writes the configuration of the three external
 *   LED lamps; both login kinds get the same request.
 * Params:    handle: a login handle; cfg: the lamps (values sent unchecked).
 * Returns:   0 when the camera accepts it; -1 for NULL (nothing sent), an
 *            unknown handle, a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetExtLedConfig(int handle, const KX_EXT_LED_COLOR_CFG* cfg);

/*
 * KxBLN_Sdk_GetExtLedConfig: reads the configuration of the three external LED
 *   lamps into cfg; entries the camera does not report are set to zeros. Both
 *   login kinds get the same request.
 * Params:    handle: a login handle; cfg: receives the lamps.
 * Returns:   0; -1 for NULL, an unknown handle, a failed exchange or a refused
 *            or malformed reply (cfg unchanged).
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetExtLedConfig(int handle, KX_EXT_LED_COLOR_CFG* cfg);

/*
 * KxBLN_Sdk_SetExtLedColor: sets the colour of one external LED lamp; both
 *   login kinds get the same request.
 * Params:    handle: a login handle; position: which lamp; colour: its colour;
 *            both go to the camera unchecked.
 * Returns:   0 when the camera accepts it; -1 for an unknown handle (nothing
 *            sent), a failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetExtLedColor(int handle, int position, int colour);

/*
 * KxBLN_Sdk_SetExternLightColor: sets the colour of one external lamp
 *   (JSON-login cameras only).
 * Params:    handle: a login handle; index: the lamp, sent as given (negative
 *            ones included); colour: a KX_LIGHT_COLOR_TYPE, 0 to 7.
 * Returns:   0 when the camera accepts it; -1 for another colour or a handle
 *            that is not a JSON-login session (nothing sent either way), a
 *            failed exchange or a refusal.
 * Blocks:    yes: one camera exchange.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetExternLightColor(int handle, int index, int colour);

/*
 * KxBLN_Sdk_GetLedColor: not supported: touches nothing (*colour is not
 *   written).
 * Params:    handle, colour: ignored.
 * Returns:   always -1.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_GetLedColor(int handle, int* colour);

/*
 * KxBLN_Sdk_SetDeviceStatus: not supported: touches nothing.
 * Params:    handle, status: ignored.
 * Returns:   always 0.
 * Blocks:    no.
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_SetDeviceStatus(int handle, int status);

/* ======================================================================== */
/* Guidance network (temporary session: port 80, default credentials)         */
/* ======================================================================== */

/*
 * These operations take a camera address instead of a handle. Each opens a
 * temporary session (port 80, the default user name and password, see
 * kx_settings), makes one exchange and closes the session before it returns,
 * on every path. They run on the caller's thread, call no callback and block
 * for the logins (at most 4000 ms + 5000 ms), one camera exchange and, on
 * JSON-login cameras, the logout (at most 5000 ms).
 */

/*
 * KxBLN_Sdk_RootSetDeviceDstNode: writes the destination nodes of the camera
 *   at ip: the first count entries of nodes whose s_addr is not empty, in
 *   order (none: the camera's list is cleared), with a "time" of 30 to 40 taken
 *   from the last number of ip.
 * Params:    ip: the camera's dotted IPv4 text; nodes: count entries; count:
 *            their number.
 * Returns:   0 when the camera answered the request with HTTP status 200 (the
 *            body of its answer is not judged); 11, without any connection,
 *            when a node's address equals ip or repeats another node's
 *            (addresses compared within their 32 bytes; two empty entries count
 *            as equal); -1 without any connection for a NULL or bad ip, NULL
 *            nodes or a node address that is not an IPv4 address; -1 when no
 *            login succeeds or the exchange fails.
 * Blocks:    yes: the logins, one camera exchange and the logout (see above).
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes,
                                             unsigned int count);

/*
 * KxBLN_Sdk_RootGetDeviceDstNode: reads the destination nodes of the camera at
 *   ip into nodes; entries beyond those the camera lists keep their contents
 *   (clear the array first).
 * Params:    ip: the camera's dotted IPv4 text; nodes: room for count entries;
 *            count: at most this many are written.
 * Returns:   0; -1 without any connection for a count of 0 or below, NULL
 *            nodes or a NULL or bad ip; -1 when no login succeeds, the exchange
 *            fails or the reply is refused or malformed (nodes untouched then).
 * Blocks:    yes: the logins, one camera exchange and the logout (see above).
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count);

/*
 * KxBLN_Sdk_RootGetParkingStatus: reads the space counters of the camera at ip
 *   into status (counters missing from the reply read as 0).
 * Params:    ip: the camera's address text; status: receives the counters.
 * Returns:   0; -1 without any connection for a NULL ip or status; -1 when no
 *            login succeeds (no camera at ip), the exchange fails or the reply
 *            is refused or of another type (status untouched then).
 * Blocks:    yes: the logins, one camera exchange and the logout (see above).
 * Callbacks: none. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status);

/* ======================================================================== */
/* Live video (Windows build; the Linux build has stubs)                      */
/* ======================================================================== */

/*
 * Live views play the camera's stream through the stream library, into a
 * window. They are independent of login handles: KxBLN_Sdk_Close leaves a view
 * playing, and KxBLN_Sdk_CleanUp stops views left running only as it shuts the
 * stream library down, so stop your views first. The raw-data and
 * decoded-picture callbacks run on the stream library's threads, both at once
 * possible; a view's callbacks must not stop that view nor set its callbacks.
 */

/*
 * KxBLN_Sdk_StartRealPlay: starts the camera's live stream (rtsp, port 8557)
 *   into window.
 * Params:    handle: a login handle (only its camera address is used); window:
 *            the window to play in (a HWND).
 * Returns:   a play handle (non-zero); 0 for an unknown login handle or when
 *            the stream library could not create the stream or the window's
 *            output; always 0 on Linux.
 * Blocks:    until the stream library has been told to play (it does not wait
 *            for the first picture).
 * Callbacks: none yet: set them with KxBLN_Sdk_SetRealCallBack and
 *            KxBLN_Sdk_SetDecodeCallBack. May be called from inside a callback.
 */
KXSDK_API int KxBLN_Sdk_StartRealPlay(int handle, KX_HWND window);

/*
 * KxBLN_Sdk_StopRealPlay: stops and removes a live view.
 * Params:    play_handle: the view; an unknown one does nothing.
 * Returns:   nothing; it returns when none of the view's callbacks runs any
 *            more, so what their user values point to may be freed then.
 * Blocks:    until the stream library has stopped the view and its callbacks
 *            have returned.
 * Callbacks: none after it returns. Not to be called from one of the view's
 *            own callbacks; from any other callback it may be.
 */
KXSDK_API void KxBLN_Sdk_StopRealPlay(int play_handle);

/*
 * KxBLN_Sdk_SetRealCallBack: stores the raw-data callback of a live view.
 * Params:    play_handle: the view (an unknown one, and the Linux build, do
 *            nothing); callback: receives the raw stream data (NULL clears
 *            it); user: handed to callback.
 * Returns:   nothing.
 * Blocks:    only while another operation on the same view runs.
 * Callbacks: callback, on the stream library's threads, until it is replaced,
 *            cleared or the view stopped. Not to be called from one of the
 *            view's own callbacks.
 */
KXSDK_API void KxBLN_Sdk_SetRealCallBack(int play_handle, KX_REAL_DATA_CALLBACK callback, void* user);

/*
 * KxBLN_Sdk_SetDecodeCallBack: stores the decoded-picture callback of a live
 *   view.
 * Params:    play_handle: the view; callback: receives each decoded picture
 *            (NULL clears it); user: handed to callback.
 * Returns:   0; -1 for an unknown play handle (always -1 on Linux).
 * Blocks:    only while another operation on the same view runs.
 * Callbacks: callback, on the stream library's threads, until it is replaced,
 *            cleared or the view stopped. Not to be called from one of the
 *            view's own callbacks.
 */
KXSDK_API int KxBLN_Sdk_SetDecodeCallBack(int play_handle, KX_DECODE_CALLBACK callback, void* user);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KX_BAYLINE_SDK_H */
