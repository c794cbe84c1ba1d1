/* A C compiler must accept the public header and agree with its layout assertions. */
#include "tovak/host_abi.h"
