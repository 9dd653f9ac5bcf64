#include "codbar_fixture.h"
