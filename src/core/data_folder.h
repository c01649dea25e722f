#pragma once
// The per-user data folder: where the working files live when the program is
// started from the application menu, so they do not land in the home folder.
// Free functions so tests can call them directly.
#include "failure.h"

#include <QString>

// $XDG_DATA_HOME/lumarel, or home/.local/share/lumarel when xdg_data_home is
// empty or not absolute (a relative value is to be ignored).
QString data_folder_path(const QString &xdg_data_home, const QString &home);

// Makes folder (and its parents) when missing and makes it the working
// directory. On failure the working directory is unchanged.
Failure enter_data_folder(const QString &folder);

// Removes every argument equal to option from argv (argc shrinks, argv stays
// null-terminated) and tells whether there was one. Arguments after "--" are
// left alone.
bool take_option(int &argc, char **argv, const char *option);
