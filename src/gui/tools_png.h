#pragma once
// The window icon, a 200 x 200 RGBA PNG, as one line of Base64.
extern const char *const img;
