// The shared headers on their own, for the freestanding check.
#include "halyard/machine/core_link.h"
#include "halyard/machine/played.h"
#include "host/host.h"
#include "host/text.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
