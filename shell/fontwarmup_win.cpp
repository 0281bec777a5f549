#include "fontwarmup.h"

// Qt asks the system for its fonts directly here: nothing to load ahead.
FontWarmUp::FontWarmUp() = default;

FontWarmUp::~FontWarmUp() = default;
