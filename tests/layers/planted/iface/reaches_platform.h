#pragma once
#include "platform/data/dataset.h"   // the contract depending on a layer
