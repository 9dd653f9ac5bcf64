#include "plugin/host/library.h"   // shared routines reaching into the plug-in
