#pragma once
// The comment authors of a sheet live with the note list of the model.
#include "sarvex/workbook/NoteAuthorList.h"
