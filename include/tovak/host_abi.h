/* The interface between a recording server (the host) and the TOVAK module. Usable from C11 and
 * C++. docs/host-interface.md gives the calling order, the threading rules and the XML messages.
 *
 * Fields that carry a pointer are pointer-sized and naturally aligned; all others have the same
 * width and order on every platform. The assertions at the end pin both layouts. */
#ifndef TOVAK_HOST_ABI_H
#define TOVAK_HOST_ABI_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOVAK_MODULE_ID 0x00050000U
#define TOVAK_RECORD_VERSION 1U
#define TOVAK_PAYLOAD_SIZE 152U
#define TOVAK_EXTRA_DATA_SIZE 128U

/* SHostEventRecord.category. In a record given to Write, the first three are tested as bits. */
#define TOVAK_CATEGORY_MEDIA 3U /* frames in either direction; search results and completions */
#define TOVAK_CATEGORY_STATUS 4U
#define TOVAK_CATEGORY_PTZ 8U
#define TOVAK_CATEGORY_LOG 64U
#define TOVAK_CATEGORY_CONFIG 256U
#define TOVAK_CATEGORY_HAND_BACK 512U
#define TOVAK_CATEGORY_SEARCH_PROGRESS 4096U

/* SHostEventRecord.type of a post. */
#define TOVAK_TYPE_QUERY 0x01000001U /* the log threshold, or whether a search should go on */
#define TOVAK_TYPE_LOG_LINE 0x01000002U
#define TOVAK_TYPE_XML 0x01000010U
#define TOVAK_TYPE_SEARCH_COMPLETE 0x04000001U
#define TOVAK_TYPE_SEARCH_FRAME 0x04000004U
#define TOVAK_TYPE_SEARCH_RESULT 0x04000010U

/* Bit of SHostEventRecord.type in a written frame: the buffer is a complete PES packet. */
#define TOVAK_TYPE_PES_PACKET 4U

/* SHostIoctlIn.code */
#define TOVAK_IOCTL_CONFIGURE 2U
#define TOVAK_IOCTL_TEXT 3U /* parsed and handed back, with no further effect */

/* SFrameInfo.kind */
#define TOVAK_FRAME_AUDIO 0U
#define TOVAK_FRAME_I 1U
#define TOVAK_FRAME_P 2U
#define TOVAK_FRAME_B 3U

/* SFrameInfo.flags */
#define TOVAK_FLAG_MOTION 0x80U
#define TOVAK_FLAG_ALARM 0x40U

/* Describes a media frame, written or played back. */
typedef struct SFrameInfo {
  uint32_t size;         /* TOVAK_PAYLOAD_SIZE; not read on input */
  uint32_t version;      /* TOVAK_RECORD_VERSION; not read on input */
  uint32_t media_offset; /* playback only: where the frame's bytes start in the posted packet */
  uint32_t seconds;      /* since 1970, UTC */
  uint16_t milliseconds;
  uint8_t kind;
  uint8_t flags;
  uint8_t extra_length;
  uint8_t reserved[3];
  uint8_t extra[TOVAK_EXTRA_DATA_SIZE];
} SFrameInfo;

/* Describes a log line. */
typedef struct SLogInfo {
  uint32_t size;
  uint32_t version;
  int32_t level; /* 0 trace, 25 information, 50 warning, 75 error, 100 severe */
} SLogInfo;

/* Every post to the host. The record and what it points to are valid only during the callback. */
typedef struct SHostEventRecord {
  uint32_t size; /* sizeof(SHostEventRecord) */
  uint32_t version;
  uint32_t length; /* bytes at `data`; 0 in a hand-back */
  const void* data;
  uint32_t source;
  uint32_t target; /* the requester of a search, otherwise 0 */
  uint32_t category;
  uint32_t type;
  union {
    uint8_t bytes[TOVAK_PAYLOAD_SIZE];
    SFrameInfo frame;
    SLogInfo log;
  } payload;
} SHostEventRecord;

/* Called from several threads at once; the second argument is always 0. Answers the threshold to
 * a log query. To any other post, nonzero means refused, which cancels a search. */
typedef int32_t (*HostCallback)(SHostEventRecord* record, uint32_t reserved);

typedef struct SHostInfo {
  uint32_t reserved[3];
  HostCallback callback;
} SHostInfo;

/* Load fills the named fields and leaves the reserved ones alone. */
typedef struct SPluginInfo {
  uint32_t reserved1[2];
  uint32_t module_id;
  uint32_t capabilities[4];
  uint8_t reserved2[26];
  uint16_t interface_version;
} SPluginInfo;

/* A frame, a status text or a PTZ text. Once queued, `record.data` is on loan to the module until
 * it comes back in a TOVAK_CATEGORY_HAND_BACK post. */
typedef struct SHostFrameIn {
  uint32_t reserved[2];
  SHostEventRecord record;
} SHostFrameIn;

/* A configuration text, on loan like the data of an SHostFrameIn. It needs no terminator. */
typedef struct SHostIoctlIn {
  uint32_t reserved1[2];
  uint32_t code;
  uint32_t reserved2[2];
  uint32_t length;
  const char* text;
} SHostIoctlIn;

/* A search request. The text stays the host's and is not handed back. */
typedef struct SHostReadIn {
  uint32_t reserved[4];
  uint32_t length;
  const char* text;
  uint32_t requester;
} SHostReadIn;

/* 1: queued. 0: refused, the buffer stays the host's. Untouched when the input was ignored. */
typedef struct SHostResult {
  uint32_t reserved[4];
  uint32_t ioctl_queued;
  uint32_t write_queued;
} SHostResult;

/* The seven exports. Each returns 0, whatever happens. */
#pragma GCC visibility push(default)
int32_t Load(SHostInfo* host, SPluginInfo* plugin);
int32_t Open(void);
int32_t Close(void);
int32_t Unload(void);
int32_t Write(SHostFrameIn* in, SHostResult* result);
int32_t IOCTL(SHostIoctlIn* in, SHostResult* result);
int32_t Read(SHostReadIn* in);
#pragma GCC visibility pop

/* The types of the exports, for a host that looks them up with dlsym. */
typedef int32_t (*TovakLoadFn)(SHostInfo* host, SPluginInfo* plugin);
typedef int32_t (*TovakOpenFn)(void);
typedef int32_t (*TovakCloseFn)(void);
typedef int32_t (*TovakUnloadFn)(void);
typedef int32_t (*TovakWriteFn)(SHostFrameIn* in, SHostResult* result);
typedef int32_t (*TovakIoctlFn)(SHostIoctlIn* in, SHostResult* result);
typedef int32_t (*TovakReadFn)(SHostReadIn* in);

#define TOVAK_WORD_SIZED(on32, on64) (sizeof(void*) == 4 ? (on32) : (on64))
#define TOVAK_SIZE(record, on32, on64) \
  static_assert(sizeof(record) == TOVAK_WORD_SIZED(on32, on64), #record)
#define TOVAK_OFFSET(record, field, on32, on64) \
  static_assert(offsetof(record, field) == TOVAK_WORD_SIZED(on32, on64), #record "." #field)

TOVAK_SIZE(SFrameInfo, 152, 152);
TOVAK_OFFSET(SFrameInfo, media_offset, 8, 8);
TOVAK_OFFSET(SFrameInfo, seconds, 12, 12);
TOVAK_OFFSET(SFrameInfo, milliseconds, 16, 16);
TOVAK_OFFSET(SFrameInfo, kind, 18, 18);
TOVAK_OFFSET(SFrameInfo, flags, 19, 19);
TOVAK_OFFSET(SFrameInfo, extra_length, 20, 20);
TOVAK_OFFSET(SFrameInfo, extra, 24, 24);
TOVAK_OFFSET(SLogInfo, level, 8, 8);
TOVAK_SIZE(SHostEventRecord, 184, 192);
TOVAK_OFFSET(SHostEventRecord, length, 8, 8);
TOVAK_OFFSET(SHostEventRecord, data, 12, 16);
TOVAK_OFFSET(SHostEventRecord, source, 16, 24);
TOVAK_OFFSET(SHostEventRecord, target, 20, 28);
TOVAK_OFFSET(SHostEventRecord, category, 24, 32);
TOVAK_OFFSET(SHostEventRecord, type, 28, 36);
TOVAK_OFFSET(SHostEventRecord, payload, 32, 40);
TOVAK_OFFSET(SHostInfo, callback, 12, 16);
TOVAK_SIZE(SPluginInfo, 56, 56);
TOVAK_OFFSET(SPluginInfo, module_id, 8, 8);
TOVAK_OFFSET(SPluginInfo, capabilities, 12, 12);
TOVAK_OFFSET(SPluginInfo, interface_version, 54, 54);
TOVAK_SIZE(SHostFrameIn, 192, 200);
TOVAK_OFFSET(SHostFrameIn, record, 8, 8);
TOVAK_OFFSET(SHostIoctlIn, code, 8, 8);
TOVAK_OFFSET(SHostIoctlIn, length, 20, 20);
TOVAK_OFFSET(SHostIoctlIn, text, 24, 24);
TOVAK_OFFSET(SHostReadIn, length, 16, 16);
TOVAK_OFFSET(SHostReadIn, text, 20, 24);
TOVAK_OFFSET(SHostReadIn, requester, 24, 32);
TOVAK_OFFSET(SHostResult, ioctl_queued, 16, 16);
TOVAK_OFFSET(SHostResult, write_queued, 20, 20);

#undef TOVAK_OFFSET
#undef TOVAK_SIZE
#undef TOVAK_WORD_SIZED

#ifdef __cplusplus
}
#endif

#endif /* TOVAK_HOST_ABI_H */
