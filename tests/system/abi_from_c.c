/* A C compiler must accept the public header and agree with its layout assertions, and each
 * pointer type that a host gives to the result of dlsym must be that of the export it names. */
#include "tovak/host_abi.h"

#define TOVAK_EXPORT_IS(function, type) \
  static_assert(_Generic(&function, type : 1, default : 0), #function " is not a " #type)

TOVAK_EXPORT_IS(Load, TovakLoadFn);
TOVAK_EXPORT_IS(Open, TovakOpenFn);
TOVAK_EXPORT_IS(Close, TovakCloseFn);
TOVAK_EXPORT_IS(Unload, TovakUnloadFn);
TOVAK_EXPORT_IS(Write, TovakWriteFn);
TOVAK_EXPORT_IS(IOCTL, TovakIoctlFn);
TOVAK_EXPORT_IS(Read, TovakReadFn);
