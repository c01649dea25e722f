/*
 * Holds the Base64 text that make_working_files decodes into tools.png.
 */
#include "tools_png.h"

const char *const img = "";
