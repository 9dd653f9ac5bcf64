#include "suite/host_db.h"   // the plug-in reaching into the host program
#include "screens/C_Form.h"
