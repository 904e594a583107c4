#pragma once
// Moved to the model, whose cell records build on it.
#include "sarvex/model/Biff8Utils.h"
