#pragma once
// The command line: lumarel-cli [OPTIONS] COMMAND [VALUES] INPUT...
// The window's jobs with the window's checks, many inputs in a row, without
// a display and without the settings store.
#include <QStringList>

enum CliExit {
    kExitDone = 0,      // every input done
    kExitFailed = 1,    // at least one input failed
    kExitUsage = 2,     // the command line is wrong; nothing was run
    kExitStopped = 130  // SIGINT or SIGTERM stopped the run
};

// Runs the command line; leading_options go before the user's arguments
// (lumarel-bench passes --stats and --quiet).
int cli_main(int argc, char **argv, const QStringList &leading_options = {});
