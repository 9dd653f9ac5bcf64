#include "banks/U_Banco.h"   // platform reaching into the plug-in
#include "platform/db/session.h"
