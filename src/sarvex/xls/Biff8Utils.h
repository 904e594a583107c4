#pragma once
// Moved to the model, whose cell records build on it.
#include "sarvex/records/Biff8Utils.h"
