#include "custody/custody.h"   // the host program reaching into the plug-in
#include "iface/exports.h"
#include "routines/CodigoBoleto.h"
