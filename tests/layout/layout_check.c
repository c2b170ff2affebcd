/*
 * layout_check.c - compile-time check of the public records' binary layout.
 *
 * Every record of kxBaylineSdk.h is checked for its size and the offset of
 * each field, with natural alignment and no packing. Applications built
 * against other compilers or older copies of the header exchange these
 * records with the library by address, so any change here is an ABI break.
 * Only the two plate-result records hold pointers; they are checked for the
 * 32-bit (4-byte pointers) and the 64-bit (8-byte pointers) ABI separately.
 *
 * Check: cc -std=c11 -fsyntax-only -I src/api tests/layout/layout_check.c
 *        (also with -m32, and for i686 Windows targets).
 */
#include "kxBaylineSdk.h"

#include <stddef.h>
#include <stdint.h>

/* A failing check stops compilation with a message naming the record, built by stringizing the
   type. _Static_assert emits no code, so these checks cost nothing at run time. */
#define KX_SIZE(type, n) _Static_assert(sizeof(type) == (n), "sizeof " #type)
/* The field argument is a member designator, so an array element such as dis_addr[3] can be given.
   Comparing two elements' offsets then fixes the element stride as well as the array's start. */
#define KX_OFF(type, field, n) \
    _Static_assert(offsetof(type, field) == (n), "offsetof " #type "." #field)

/* Enumerations passed by value must stay int-sized. */
KX_SIZE(KX_LIGHT_COLOR_TYPE, 4);
/* Size 4 pins the integer type the compiler picks for the enumeration, which the enumerator values
   alone do not fix across compilers. */
KX_SIZE(KX_DEVICE_TYPE, 4);

/* Discovery records. */
KX_SIZE(KX_DEVICE_DST_NODE, 34);
/* Size 34 with pos at 32 leaves pos 2 bytes and no tail padding. So no field of this record may
   need more than 2-byte alignment; a 4-byte field would pad the size to 36. */
KX_OFF(KX_DEVICE_DST_NODE, s_addr, 0);
KX_OFF(KX_DEVICE_DST_NODE, pos, 32);

KX_SIZE(KX_DEVICE_RELATION, 432);
KX_OFF(KX_DEVICE_RELATION, dev_addr, 0);
KX_OFF(KX_DEVICE_RELATION, name, 32);
KX_OFF(KX_DEVICE_RELATION, sn, 64);
KX_OFF(KX_DEVICE_RELATION, ibeacon, 96);
KX_OFF(KX_DEVICE_RELATION, mac, 128);
KX_OFF(KX_DEVICE_RELATION, uuid, 160);
/* Here minor starts 4 bytes after major, while KX_IBC_PARAMETER below places minor 2 bytes after
   major. */
KX_OFF(KX_DEVICE_RELATION, major, 288);
KX_OFF(KX_DEVICE_RELATION, minor, 292);
KX_OFF(KX_DEVICE_RELATION, dis_addr, 296);
/* dis_addr[3] at 398 gives a stride of (398 - 296) / 3 = 34 bytes, the size of KX_DEVICE_DST_NODE
   checked above. Since 296 + 4 × 34 = 432 is the record size, the array has exactly four elements
   and ends the record with no padding. */
KX_OFF(KX_DEVICE_RELATION, dis_addr[3], 398);

KX_SIZE(KX_DEVICE_FILTER_CFG, 136);
KX_OFF(KX_DEVICE_FILTER_CFG, name, 0);
KX_OFF(KX_DEVICE_FILTER_CFG, ver, 32);
KX_OFF(KX_DEVICE_FILTER_CFG, sip, 64);
KX_OFF(KX_DEVICE_FILTER_CFG, eip, 96);
/* fnum and ipfilt take 4-byte slots after four 32-byte spans: 4 × 32 = 128, and 128 + 8 = 136. */
KX_OFF(KX_DEVICE_FILTER_CFG, fnum, 128);
KX_OFF(KX_DEVICE_FILTER_CFG, ipfilt, 132);

/* Four consecutive 32-byte spans and nothing else: 4 × 32 = 128. */
KX_SIZE(KX_IP_CONFIG_PARAMTER, 128);
KX_OFF(KX_IP_CONFIG_PARAMTER, mac, 0);
KX_OFF(KX_IP_CONFIG_PARAMTER, ip, 32);
KX_OFF(KX_IP_CONFIG_PARAMTER, gateway, 64);
KX_OFF(KX_IP_CONFIG_PARAMTER, netmask, 96);

/* Result records: fields before the first pointer are ABI-independent. */
KX_OFF(KX_SINGLE_PARKING_INFO, enable, 0);
KX_OFF(KX_SINGLE_PARKING_INFO, is_change, 4);
KX_OFF(KX_SINGLE_PARKING_INFO, is_parking_in, 8);
KX_OFF(KX_SINGLE_PARKING_INFO, trigger_type, 12);
KX_OFF(KX_SINGLE_PARKING_INFO, occupy_split_line, 16);
/* parking_frame_name spans 20 to 148, 128 bytes, the same width the name has at the start of
   KX_PARKING_AREA_CFG. */
KX_OFF(KX_SINGLE_PARKING_INFO, parking_frame_name, 20);
KX_OFF(KX_SINGLE_PARKING_INFO, parking_status, 148);
KX_OFF(KX_SINGLE_PARKING_INFO, bright, 152);
KX_OFF(KX_SINGLE_PARKING_INFO, car_bright, 156);
KX_OFF(KX_SINGLE_PARKING_INFO, car_color, 160);
KX_OFF(KX_SINGLE_PARKING_INFO, color_type, 164);
KX_OFF(KX_SINGLE_PARKING_INFO, color_value, 168);
KX_OFF(KX_SINGLE_PARKING_INFO, confidence, 172);
KX_OFF(KX_SINGLE_PARKING_INFO, direction, 176);
/* license spans 32 bytes, from 180 to 212. */
KX_OFF(KX_SINGLE_PARKING_INFO, license, 180);
KX_OFF(KX_SINGLE_PARKING_INFO, type, 212);
KX_OFF(KX_SINGLE_PARKING_INFO, rect_left, 216);
KX_OFF(KX_SINGLE_PARKING_INFO, rect_top, 220);
KX_OFF(KX_SINGLE_PARKING_INFO, rect_right, 224);
KX_OFF(KX_SINGLE_PARKING_INFO, rect_bottom, 228);
KX_OFF(KX_SINGLE_PARKING_INFO, d_year, 232);
KX_OFF(KX_SINGLE_PARKING_INFO, d_mon, 236);
KX_OFF(KX_SINGLE_PARKING_INFO, d_day, 240);
KX_OFF(KX_SINGLE_PARKING_INFO, d_hour, 244);
KX_OFF(KX_SINGLE_PARKING_INFO, d_min, 248);
KX_OFF(KX_SINGLE_PARKING_INFO, d_sec, 252);
KX_OFF(KX_SINGLE_PARKING_INFO, sec, 256);
KX_OFF(KX_SINGLE_PARKING_INFO, usec, 260);
/* plate_image is the first pointer. Because 264 is a multiple of 8, no padding precedes it on the
   64-bit ABI, so its offset is the same for both ABIs and is checked outside the conditional. */
KX_OFF(KX_SINGLE_PARKING_INFO, plate_image, 264);

/* count opens the record on both ABIs. Where results starts after it depends on pointer alignment
   and is checked in each branch below. */
KX_OFF(KX_PARKING_INFO, count, 0);

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit ABI: 4-byte pointers, 4-byte record alignment. */
KX_OFF(KX_SINGLE_PARKING_INFO, plate_image_len, 268);
/* On 32-bit, plate_image_len follows the 4-byte pointer at 268, and the record ends at 268 + 4 =
   272 with no tail padding. */
KX_SIZE(KX_SINGLE_PARKING_INFO, 272);

KX_OFF(KX_PARKING_INFO, results, 4);
/* results[1] at 276 = 4 + 272 shows that the array stride equals the record size checked just
   above. */
KX_OFF(KX_PARKING_INFO, results[1], 276);
/* 1636 = 4 + 6 × 272, so results holds six records. The 64-bit branch agrees: 8 + 6 × 280 = 1688. */
KX_OFF(KX_PARKING_INFO, big_image, 1636);
KX_OFF(KX_PARKING_INFO, big_image_len, 1640);
/* 1640 + 4 = 1644 is already a multiple of 4, so the record has no tail padding. */
KX_SIZE(KX_PARKING_INFO, 1644);
#else
/* 64-bit ABI: 8-byte pointers, 8-byte record alignment. */
_Static_assert(UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu, "pointers are 32 or 64 bits");
/* On 64-bit the 8-byte pointer at 264 ends at 272, where plate_image_len starts. 272 + 4 = 276
   rounds up to 280, the next multiple of the record's 8-byte alignment. */
KX_OFF(KX_SINGLE_PARKING_INFO, plate_image_len, 272);
KX_SIZE(KX_SINGLE_PARKING_INFO, 280);

/* count takes 4 bytes, then 4 bytes of padding bring results to the 8-byte alignment its pointer
   member needs. */
KX_OFF(KX_PARKING_INFO, results, 8);
KX_OFF(KX_PARKING_INFO, results[1], 288);
KX_OFF(KX_PARKING_INFO, big_image, 1688);
KX_OFF(KX_PARKING_INFO, big_image_len, 1696);
/* big_image_len ends at 1700, which is padded to 1704 for 8-byte alignment. */
KX_SIZE(KX_PARKING_INFO, 1704);
#endif

/* Ten 4-byte counts in total/free pairs: 10 × 4 = 40. */
KX_SIZE(KX_PARKING_STATUS, 40);
KX_OFF(KX_PARKING_STATUS, total, 0);
KX_OFF(KX_PARKING_STATUS, free, 4);
KX_OFF(KX_PARKING_STATUS, n_total, 8);
KX_OFF(KX_PARKING_STATUS, n_free, 12);
KX_OFF(KX_PARKING_STATUS, l_total, 16);
KX_OFF(KX_PARKING_STATUS, l_free, 20);
KX_OFF(KX_PARKING_STATUS, r_total, 24);
KX_OFF(KX_PARKING_STATUS, r_free, 28);
KX_OFF(KX_PARKING_STATUS, f_total, 32);
KX_OFF(KX_PARKING_STATUS, f_free, 36);

/* Configuration records. */
KX_SIZE(KX_PARKING_AREA_CFG, 164);
KX_OFF(KX_PARKING_AREA_CFG, parking_frame_name, 0);
KX_OFF(KX_PARKING_AREA_CFG, parking_frame_enable, 128);
KX_OFF(KX_PARKING_AREA_CFG, point_x1, 132);
KX_OFF(KX_PARKING_AREA_CFG, point_y1, 136);
KX_OFF(KX_PARKING_AREA_CFG, point_x2, 140);
KX_OFF(KX_PARKING_AREA_CFG, point_y2, 144);
/* The corners are laid out in the order 1, 2, 4, 3, not in numeric order. These offsets follow
   memory order, so reordering the fields to match their names would move point_x4 and point_x3 and
   change the layout. */
KX_OFF(KX_PARKING_AREA_CFG, point_x4, 148);
KX_OFF(KX_PARKING_AREA_CFG, point_y4, 152);
KX_OFF(KX_PARKING_AREA_CFG, point_x3, 156);
KX_OFF(KX_PARKING_AREA_CFG, point_y3, 160);

/* A 128-byte server span and then two 4-byte fields: 128 + 8 = 136. */
KX_SIZE(KX_NTP_SERVER_CFG, 136);
KX_OFF(KX_NTP_SERVER_CFG, server, 0);
KX_OFF(KX_NTP_SERVER_CFG, enable, 128);
KX_OFF(KX_NTP_SERVER_CFG, interval, 132);

/* Six 4-byte fields from year to second: 6 × 4 = 24. */
KX_SIZE(KX_DEVICE_TIME, 24);
KX_OFF(KX_DEVICE_TIME, year, 0);
KX_OFF(KX_DEVICE_TIME, mon, 4);
KX_OFF(KX_DEVICE_TIME, day, 8);
KX_OFF(KX_DEVICE_TIME, hour, 12);
KX_OFF(KX_DEVICE_TIME, min, 16);
KX_OFF(KX_DEVICE_TIME, sec, 20);

/* Six 32-byte spans: 6 × 32 = 192. */
KX_SIZE(KX_DEVICE_VERSION, 192);
KX_OFF(KX_DEVICE_VERSION, software_version, 0);
KX_OFF(KX_DEVICE_VERSION, system_version, 32);
KX_OFF(KX_DEVICE_VERSION, alg_version, 64);
KX_OFF(KX_DEVICE_VERSION, serial_no, 96);
KX_OFF(KX_DEVICE_VERSION, mac, 128);
KX_OFF(KX_DEVICE_VERSION, hardware_version, 160);

KX_SIZE(KX_PARKING_DEVICE_NET_CFG, 128);
KX_OFF(KX_PARKING_DEVICE_NET_CFG, ip, 0);
KX_OFF(KX_PARKING_DEVICE_NET_CFG, netmask, 32);
KX_OFF(KX_PARKING_DEVICE_NET_CFG, gateway, 64);
KX_OFF(KX_PARKING_DEVICE_NET_CFG, dns, 96);

/* push_addr takes the rest: 252 - 52 = 200 bytes, counting any tail padding. */
KX_SIZE(KX_HTTP_SERVER_PARAMETER, 252);
KX_OFF(KX_HTTP_SERVER_PARAMETER, server_addr, 0);
KX_OFF(KX_HTTP_SERVER_PARAMETER, port, 32);
KX_OFF(KX_HTTP_SERVER_PARAMETER, timeout, 36);
KX_OFF(KX_HTTP_SERVER_PARAMETER, push_enable, 40);
KX_OFF(KX_HTTP_SERVER_PARAMETER, big_image_enable, 44);
KX_OFF(KX_HTTP_SERVER_PARAMETER, small_image_enable, 48);
KX_OFF(KX_HTTP_SERVER_PARAMETER, push_addr, 52);

KX_SIZE(KX_HTTP_HEART_BEAT_CFG, 208);
KX_OFF(KX_HTTP_HEART_BEAT_CFG, type, 0);
KX_OFF(KX_HTTP_HEART_BEAT_CFG, cycle, 4);
/* cycle occupies only the 2 bytes at 4, so push_addr starts at 6. The size 208 leaves push_addr
   202 bytes including tail padding. */
KX_OFF(KX_HTTP_HEART_BEAT_CFG, push_addr, 6);

KX_SIZE(KX_HTTP_PLATE_REPEAT_CFG, 4);
KX_OFF(KX_HTTP_PLATE_REPEAT_CFG, enable, 0);
/* enable and repeat_time take 2 bytes each: 2 + 2 = 4. */
KX_OFF(KX_HTTP_PLATE_REPEAT_CFG, repeat_time, 2);

KX_SIZE(KX_HTTP_REG_PLATE_CFG, 248);
KX_OFF(KX_HTTP_REG_PLATE_CFG, ip, 0);
KX_OFF(KX_HTTP_REG_PLATE_CFG, s_id, 32);
KX_OFF(KX_HTTP_REG_PLATE_CFG, port, 36);
KX_OFF(KX_HTTP_REG_PLATE_CFG, enable, 40);
KX_OFF(KX_HTTP_REG_PLATE_CFG, timeout, 44);
KX_OFF(KX_HTTP_REG_PLATE_CFG, res_addr, 48);

/* These are the same offsets as KX_HTTP_REG_PLATE_CFG, with rs_addr in place of res_addr. Each
   record ends with a 248 - 48 = 200-byte span. */
KX_SIZE(KX_HTTP_REG_SERIAL_CFG, 248);
KX_OFF(KX_HTTP_REG_SERIAL_CFG, ip, 0);
KX_OFF(KX_HTTP_REG_SERIAL_CFG, s_id, 32);
KX_OFF(KX_HTTP_REG_SERIAL_CFG, port, 36);
KX_OFF(KX_HTTP_REG_SERIAL_CFG, enable, 40);
KX_OFF(KX_HTTP_REG_SERIAL_CFG, timeout, 44);
KX_OFF(KX_HTTP_REG_SERIAL_CFG, rs_addr, 48);

KX_SIZE(KX_TCP_SERVER_CFG, 40);
KX_OFF(KX_TCP_SERVER_CFG, connect_enable, 0);
/* server_ip spans 32 bytes, from 4 to 36. */
KX_OFF(KX_TCP_SERVER_CFG, server_ip, 4);
KX_OFF(KX_TCP_SERVER_CFG, server_port, 36);

KX_SIZE(KX_IBC_PARAMETER, 132);
KX_OFF(KX_IBC_PARAMETER, uuid, 0);
/* major and minor take 2 bytes each here: 128, 130 and a size of 132. */
KX_OFF(KX_IBC_PARAMETER, major, 128);
KX_OFF(KX_IBC_PARAMETER, minor, 130);

KX_SIZE(KX_OSD_CFG, 172);
KX_OFF(KX_OSD_CFG, date_enable, 0);
KX_OFF(KX_OSD_CFG, date_format, 4);
KX_OFF(KX_OSD_CFG, date_position_x, 8);
KX_OFF(KX_OSD_CFG, date_position_y, 12);
KX_OFF(KX_OSD_CFG, time_enable, 16);
KX_OFF(KX_OSD_CFG, time_format, 20);
KX_OFF(KX_OSD_CFG, time_position_x, 24);
KX_OFF(KX_OSD_CFG, time_position_y, 28);
KX_OFF(KX_OSD_CFG, text_enable, 32);
KX_OFF(KX_OSD_CFG, text_position_x, 36);
KX_OFF(KX_OSD_CFG, text_position_y, 40);
/* text_buf spans 172 - 44 = 128 bytes after eleven 4-byte fields. */
KX_OFF(KX_OSD_CFG, text_buf, 44);

KX_SIZE(KX_VIDEO_PARAMETER, 24);
KX_OFF(KX_VIDEO_PARAMETER, brightness, 0);
KX_OFF(KX_VIDEO_PARAMETER, contrast, 4);
KX_OFF(KX_VIDEO_PARAMETER, saturation, 8);
KX_OFF(KX_VIDEO_PARAMETER, hue, 12);
KX_OFF(KX_VIDEO_PARAMETER, max_expose, 16);
KX_OFF(KX_VIDEO_PARAMETER, max_gain, 20);

/* Four 2-byte fields, 4 × 2 = 8, so the record needs no more than 2-byte alignment. */
KX_SIZE(KX_PARKING_COLOR_CFG, 8);
KX_OFF(KX_PARKING_COLOR_CFG, external_control_enable, 0);
KX_OFF(KX_PARKING_COLOR_CFG, parking_free_led_color, 2);
KX_OFF(KX_PARKING_COLOR_CFG, parking_occupy_led_color, 4);
KX_OFF(KX_PARKING_COLOR_CFG, parking_alarm_led_color, 6);

KX_SIZE(KX_EXT_LED_COLOR_ITEM, 16);
KX_OFF(KX_EXT_LED_COLOR_ITEM, position, 0);
KX_OFF(KX_EXT_LED_COLOR_ITEM, free_led_color, 4);
KX_OFF(KX_EXT_LED_COLOR_ITEM, occupy_led_color, 8);
KX_OFF(KX_EXT_LED_COLOR_ITEM, alarm_led_color, 12);

KX_SIZE(KX_EXT_LED_COLOR_CFG, 52);
KX_OFF(KX_EXT_LED_COLOR_CFG, enable, 0);
KX_OFF(KX_EXT_LED_COLOR_CFG, ext_led_color_cfg, 4);
/* Element 2 at 36 gives a stride of (36 - 4) / 2 = 16, the size of KX_EXT_LED_COLOR_ITEM. Since 4
   + 3 × 16 = 52, three elements fill the record. */
KX_OFF(KX_EXT_LED_COLOR_CFG, ext_led_color_cfg[2], 36);

/* A 2-byte field plus a 32-byte span with no padding, so the record's alignment is at most 2. */
KX_SIZE(KX_PARKING_EXT_DEVICE_CFG, 34);
KX_OFF(KX_PARKING_EXT_DEVICE_CFG, ext_device_enable, 0);
KX_OFF(KX_PARKING_EXT_DEVICE_CFG, ext_device_ip, 2);

KX_SIZE(KX_SERIAL_PARAMETER, 16);
KX_OFF(KX_SERIAL_PARAMETER, baud_rate, 0);
KX_OFF(KX_SERIAL_PARAMETER, parity_id, 4);
KX_OFF(KX_SERIAL_PARAMETER, data_bits, 8);
KX_OFF(KX_SERIAL_PARAMETER, stop_bits, 12);

/* Seven 2-byte fields, 14 = 7 × 2, so only 2-byte alignment is needed. */
KX_SIZE(KX_SERIAL_EXT_PARAMETER, 14);
KX_OFF(KX_SERIAL_EXT_PARAMETER, proto, 0);
KX_OFF(KX_SERIAL_EXT_PARAMETER, f_ena, 2);
KX_OFF(KX_SERIAL_EXT_PARAMETER, f_addr, 4);
KX_OFF(KX_SERIAL_EXT_PARAMETER, r_ena, 6);
KX_OFF(KX_SERIAL_EXT_PARAMETER, r_addr, 8);
KX_OFF(KX_SERIAL_EXT_PARAMETER, l_ena, 10);
KX_OFF(KX_SERIAL_EXT_PARAMETER, l_addr, 12);

KX_SIZE(KX_SERIAL_PROTOCOL_ITEM, 8);
KX_OFF(KX_SERIAL_PROTOCOL_ITEM, kind, 0);
KX_OFF(KX_SERIAL_PROTOCOL_ITEM, value, 4);

KX_SIZE(KX_SERIAL_PROTOCOL_CFG, 264);
KX_OFF(KX_SERIAL_PROTOCOL_CFG, items, 0);
/* items fill 136 bytes before header, header runs 64 bytes to end, and end runs 64 bytes to the
   size 264. */
KX_OFF(KX_SERIAL_PROTOCOL_CFG, header, 136);
KX_OFF(KX_SERIAL_PROTOCOL_CFG, end, 200);

/* A translation unit must declare something besides the assertions. */
typedef int kx_layout_check_unit;
